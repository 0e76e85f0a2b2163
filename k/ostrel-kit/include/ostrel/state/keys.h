#pragma once
// The one list of every key under which kit code keeps state between frames in the
// toolkit's temporary memory, so that no two components collide and every product's
// build of the kit reads what another component wrote. Add new keys here, with their
// value, what an absent entry means, and who writes and reads them.
//
// A key is one of three forms: a fixed key (the id of the text alone), a child key (a
// parent id combined with the text; the parent is the component's own id unless noted)
// or an indexed child key (a parent combined with text and index). Entries live under
// (id, value type): a read with another type finds nothing. Nothing here is ever
// persisted; settings that must survive a restart are written in again at start.
//
// Widget ids that only name a widget (a scroll area's salt) stay with their widgets.

#include <cstdint>
#include <string_view>

#include "ui/id.h"

namespace ostrel {

inline ui::Id key_fixed(std::string_view text) {
  return ui::Id::from(text);
}
inline ui::Id key_child(ui::Id parent, std::string_view text) {
  return parent.with(text);
}
inline ui::Id key_child_indexed(ui::Id parent, std::string_view text, std::uint64_t index) {
  return parent.with(text, index);
}

namespace keys {

// ---- fixed keys ----

// ThemeEntry: the installed tokens and the style the install produced.
// Absent: tokens derived from the current style. Written by Theme::install.
inline constexpr std::string_view kTheme = "ostrel-theme";
// Not a memory key: the tag on a ui region that carries a scoped ThemeEntry.
inline constexpr std::string_view kScopedTheme = "ostrel-scoped-theme";
// ControlStyle byte: bit 0 selects the flat look of the controls. Absent: 0.
inline constexpr std::string_view kControlStyle = "ostrel.control-style";
// Language byte 0..9. Absent: English. Written by language selection and resolution.
inline constexpr std::string_view kLanguageActive = "ostrel.language.active";
// Text: the code of the language the user chose. Absent: no explicit choice.
inline constexpr std::string_view kLanguageSelection = "ostrel.language.selection";
// WindowControlsRect, written every pass the window-control buttons show. Absent: none.
inline constexpr std::string_view kWindowControlsRect = "orvath-window-controls-rect";
// bool: text the frame copies reaches a clipboard. Absent: true. Written before every
// frame by the frame-surface editor loop; read by kit controls that confirm a copy.
inline constexpr std::string_view kClipboardReachable = "ostrel.clipboard-reachable";
// Combined with a product id: the product mark's texture handle, or the marker that
// decoding failed (never retried). Absent: never tried.
inline constexpr std::string_view kProductMark = "ostrel.product-mark";
// What a program that embeds an editor through its frame surface tells the editor
// (host_bridge.h). Written between frames from the host's theme and language events;
// never cleared while the context lives.
// bool: the host shows a dark appearance. Absent: no host appearance.
inline constexpr std::string_view kHostDark = "orvath-host-dark";
// i32 Language code 0..9 of the host. Absent: none.
inline constexpr std::string_view kHostLanguage = "orvath-host-language";
// bool: a host language was applied; the user may not change the language. Absent: false.
inline constexpr std::string_view kHostLanguageLocked = "orvath-host-language-locked";

// ---- child keys of a dialog or modal ----

// f64 input time the shake started (0 when not finite). Absent: no shake.
inline constexpr std::string_view kDialogShake = "dk-shake";
// f64 input time of the last copy confirmation (0 when not finite). Absent: none.
inline constexpr std::string_view kDialogCopyStart = "dk-copy-t0";
// PassStampedValue of the dialog entrance timeline.
inline constexpr std::string_view kDialogEntrance = "dk-entrance";
// TimedValue of the dialog hover smoothing. Absent: start at the target.
inline constexpr std::string_view kDialogHover = "dk-hover";
// TimedValue of the exponential smoothing of a displayed value. Absent: the target.
inline constexpr std::string_view kDialogSmooth = "dk-smooth";
// f32 measured footer height of a kit sheet. Absent: 58 until measured.
inline constexpr std::string_view kDialogFooterHeight = "dk-footer-h";
// f32 measured footer height of a modal dialog. Absent: the modal's default.
inline constexpr std::string_view kFooterHeight = "footer-height";
// PassStampedValue of the modal chrome enter timeline.
inline constexpr std::string_view kModalEnter = "ostrel-modal-enter";
// One-byte choice of a confirmation dialog, only across a discarded pass. Taken.
inline constexpr std::string_view kDecision = "decision";
// std::vector<ToastEvent> clicked in a pass the toolkit discards, under the stack's
// area id; taken by the next pass.
inline constexpr std::string_view kToastEvents = "toast-events";
// uint8: the window control (its kind) used in a discarded pass. Taken.
inline constexpr std::string_view kWindowClose = "orvath-window-close";

// ---- child keys of a control ----

// TransitionState of the value transition. Absent: start at the target.
inline constexpr std::string_view kTransition = "ostrel-transition";
// f64 input time a looping animation started; inserted on first use, removed on stop.
inline constexpr std::string_view kCycle = "ostrel-cycle";
// f32 last target of the busy fill. Absent: the new target is used.
inline constexpr std::string_view kLastTarget = "last-target";
// Components of a progress bar (bar id combined with the text): the fill's transition
// lies under "fill" with kTransition, the busy sweep's start under "busy" with kCycle.
inline constexpr std::string_view kFill = "fill";
inline constexpr std::string_view kBusy = "busy";
// bool: the secret field shows its text. Absent: hidden.
inline constexpr std::string_view kRevealSecret = "reveal-secret";
// bool: an input-method composition is in progress in the search field.
inline constexpr std::string_view kImeComposition = "ime-composition";
// bool: the last press began on the modal scrim. Absent: not armed.
inline constexpr std::string_view kScrimArmed = "scrim-armed";
// OptionCursor (components/select.h) of a select list, under the list id. Absent: none.
inline constexpr std::string_view kOptionCursor = "option-cursor";
// DragAnchor of a split pane's divider drag; removed on release. Absent: no drag.
inline constexpr std::string_view kPaneResize = "resize";
// bool hover flag of a card in the last frame, beside its "hover" animation.
inline constexpr std::string_view kHovered = "hovered";
inline constexpr std::string_view kHover = "hover";

// Components of the controls' transitions (control id combined with the text; the
// transition itself lies under the component with kTransition): kHover above for the
// hover amount of buttons, icon buttons, toggles and cards; the toggle's thumb; a
// segment's raised pill.
inline constexpr std::string_view kChecked = "checked";
inline constexpr std::string_view kSelection = "selection";
// The focus amount of a text field or search field (field id), the unfolding chevron of
// a select trigger (popup id); the select trigger's hover lies under its popup id.
inline constexpr std::string_view kFocus = "focus";
inline constexpr std::string_view kUnfold = "unfold";

// ---- menus ----

// Under a menu's popup id: its MenuNavigation (menu/behavior_state.h). Absent: fresh
// navigation (no rows, width 232, nothing pending).
inline constexpr std::string_view kMenuNavigation = "ostrel-menu-navigation";
// Under kMenuNavigation: the ui::Id of the chain's top-level heading. Absent: none.
inline constexpr std::string_view kRootHeading = "root-heading";
// Under a menu bar's container id: its MenuBarNavigation. Absent: fresh navigation.
inline constexpr std::string_view kMenuBarNavigation = "ostrel-menu-bar-navigation";
// Under kMenuBarNavigation: the std::vector<MenuBarEntry> of the bar's last finished
// pass. Absent: the record's own entries.
inline constexpr std::string_view kComplete = "complete";
// The toolkit's own menu state {open item, last visible pass}.
inline constexpr std::string_view kMenuState = "menu_state";

// ---- pictures ----

// An icon atlas keeps the texture handle of each level under its picture id combined
// with the level index (no text of its own): a ui::TextureId, written by
// atlas_texture_for_scale on the level's first upload. Absent: not uploaded yet.

// ---- the kit dialogs' child keys ----

inline constexpr std::string_view kShortcutsQuery = "dk-sc-query";           // text
inline constexpr std::string_view kShortcutsCategory = "dk-sc-cat";          // optional index
inline constexpr std::string_view kShortcutsClose = "dk-sc-close";           // carried bool
inline constexpr std::string_view kShortcutsSearch = "dk-sc-search";         // search field
inline constexpr std::string_view kShortcutsList = "dk-sc-list";             // scroll salt
inline constexpr std::string_view kShortcutsRow = "dk-sc-row";               // row hover base
inline constexpr std::string_view kPromptInput = "prompt-input";             // text field
inline constexpr std::string_view kConfirmField = "confirm-typed";           // text field
inline constexpr std::string_view kPromptFocused = "dk-prompt-focused";      // bool
inline constexpr std::string_view kPromptTouched = "dk-prompt-touched";      // bool
inline constexpr std::string_view kPromptDecision = "dk-prompt-decision";    // carried
inline constexpr std::string_view kConfirmTyped = "dk-confirm-typed";        // text
inline constexpr std::string_view kConfirmFocused = "dk-confirm-focused";    // bool
inline constexpr std::string_view kConfirmDecision = "dk-confirm-decision";  // carried
inline constexpr std::string_view kConfirmMatch = "dk-confirm-match";        // smoothed base id
inline constexpr std::string_view kNoticesQuery = "dk-notices-query";        // text
inline constexpr std::string_view kNoticesClose = "dk-notices-close";        // carried bool
inline constexpr std::string_view kNoticesSearch = "dk-notices-search";      // field salt
inline constexpr std::string_view kNoticesScroll = "dk-notices-scroll";      // scroll salt
inline constexpr std::string_view kNoticesCopy = "dk-notices-copy";          // copy button
inline constexpr std::string_view kProgressCancel = "dk-prog-cancel";        // carried bool
inline constexpr std::string_view kProgressFraction = "pct";                 // smoothed base id
inline constexpr std::string_view kProgressTile = "dk-prog-tile";            // looping phase
inline constexpr std::string_view kProgressShimmer = "dk-prog-shimmer";      // looping phase
inline constexpr std::string_view kProgressSweep = "dk-prog-sweep";          // looping phase
inline constexpr std::string_view kProgressHalo = "dk-prog-halo";            // looping phase
inline constexpr std::string_view kErrorEvent = "dk-error-event";            // carried event
inline constexpr std::string_view kErrorDetails = "tech-disclosure";          // open flag
inline constexpr std::string_view kErrorTraceScroll = "dk-error-trace-scroll";  // scroll salt
// The startup dialog carries its StartupDecision and the unsaved-changes dialog its
// UnsavedDecision under the dialog id with kDecision, taken by the next pass.

// ---- the studio widgets' child keys ----

// Child of a mixer strip's id: FaderDragAnchor (the value and pointer y of the last
// dragged frame), written on every dragged frame of the strip's fader and removed when
// the drag ends. Absent: no drag in progress.
inline constexpr std::string_view kStripFaderDrag = "strip-fader-drag";

}  // namespace keys
}  // namespace ostrel
