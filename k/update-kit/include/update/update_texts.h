#pragma once
// The update dialog's thirteen texts in each of the ten interface languages: compiled-in
// constants without placeholders or plural forms. Error texts are not among them: they
// are shown as the updater's English sentences or as the system gives them.

#include <array>
#include <string_view>

#include "base/language.h"

namespace ui {
class Context;
}

namespace update {

struct UpdateTexts {
  std::string_view title_text;
  std::string_view auto_check_text;
  std::string_view check_now_text;
  std::string_view checking_text;
  std::string_view up_to_date_text;
  std::string_view new_version_text;
  std::string_view download_text;
  std::string_view downloading_text;
  std::string_view show_installer_text;
  std::string_view install_text;
  std::string_view preparing_text;
  std::string_view ready_text;
  std::string_view incomplete_text;
};

// The texts of one language. [any thread]
const UpdateTexts& update_texts(base::Language language);

// The texts of the context's active interface language; English when none is stored.
// [ui thread]
const UpdateTexts& update_texts(ui::Context& ctx);

}  // namespace update
