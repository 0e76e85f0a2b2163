#pragma once
// The question before edits would be thrown away (closing, opening another file,
// starting a new document, switching to another item): it names the document, offers
// to save it when the product can, to discard the edits or to keep editing, and takes
// Ctrl+S and Enter for saving. While the product saves, a spinner shows and nothing
// dismisses the sheet. Immediate-mode: the product calls show every frame while the
// question is open, keeps it open (with `saving`) across its save, and stops calling
// once it acted on a decision.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel {

struct DialogTexts;

// What the user is about to do; it chooses the title (and, for Custom, the message).
struct UnsavedClosing {
  std::string_view product;
};
struct UnsavedOpeningFile {};
struct UnsavedNewDocument {};
struct UnsavedSwitching {
  std::string_view target;
};
struct UnsavedCustom {
  std::string_view title;
  std::string_view message;  // empty: no message
};
using UnsavedKind = std::variant<UnsavedClosing, UnsavedOpeningFile, UnsavedNewDocument,
                                 UnsavedSwitching, UnsavedCustom>;

enum class UnsavedDecision : std::uint8_t {
  NoDecision = 0,
  Save = 1,         // the save button; Ctrl+S or Enter when the product can save
  Discard = 2,      // the discard button
  KeepEditing = 3,  // the keep button, a dismissal, or Enter when it cannot save
};

struct UnsavedChangesDialog {
  UnsavedKind kind;
  ui::Id id;
  std::optional<std::string_view> document;       // the file name with unsaved edits
  std::optional<std::string_view> path;           // where it is stored
  std::optional<std::string_view> save_label;     // none: see unsaved_texts
  std::optional<std::string_view> discard_label;  // none: "Discard Changes"
  std::optional<std::string_view> keep_label;     // none: "Keep Editing"
  bool can_save = false;                          // shows the save button and enables the shortcuts
  bool needs_save_as = false;                     // saving asks for a new name: "Save As…"
  bool saving = false;  // spinner, footer disabled, no dismissal, no decision

  UnsavedDecision show(ui::Context& ctx) const;
};

// The texts the dialog shows: record labels win over the defaults; the default save
// label is "Save As…" when a new name is needed, else "Save & Close" when closing and
// "Save & Continue" otherwise.
struct UnsavedTexts {
  std::string title, message, save, discard, keep;
};
UnsavedTexts unsaved_texts(const UnsavedChangesDialog& dialog, const DialogTexts& texts);

}  // namespace ostrel
