/*
 * Maps a key to the editing action it stands for and tells which actions leave insert mode on.
 * edit_action chooses by the key's name: plain bytes go through a table of control codes,
 * cursor-pad keys through their modifier, and Alt keys through their character. Nothing is stored
 * here and the line is not touched; the caller acts on the result and then asks keeps_insert_mode
 * about the same action.
 */
#include "services/line_keys.hpp"

namespace tarnivello {

namespace {

using platform::Key;
using platform::KeyName;
using platform::Modifier;

EditAction byte_action(std::uint8_t byte) {
  switch (byte) {
    case 0:  // what Ctrl-2 gives
    case 7:
    case 12:
    case 30:
    case 31:
      return EditAction::bell;
    case 2:
      return EditAction::word_left;
    case 3:
      return EditAction::break_run;
    case 5:
      return EditAction::delete_to_end;
    case 6:
      return EditAction::word_right;
    case 8:
      return EditAction::backspace;
    case 9:
      return EditAction::tab;
    // LF types nothing, so in redirected text with CR LF line ends, the LF left over after one
    // answer does not enter the next.
    case 10:
      return EditAction::insert_off;
    case 11:
      return EditAction::home;
    case 13:
      return EditAction::enter;
    case 14:
      return EditAction::end;
    case 18:
      return EditAction::toggle_insert;
    case 20:
      return EditAction::toggle_function_keys;
    case 21:
    case 27:
      return EditAction::erase;
    case 28:
      return EditAction::right;
    case 29:
      return EditAction::left;
    // Also takes the control codes with no case above, such as 1, 4 and 26, as well as 127 and the
    // bytes above it: they enter the text as they are.
    default:
      return EditAction::type;
  }
}

// A cursor-pad key: its plain action (Shift gives the same), its Ctrl
// action; with Alt it does nothing.
EditAction pad_action(Modifier modifier, EditAction plain, EditAction with_ctrl) {
  switch (modifier) {
    case Modifier::none:
    case Modifier::shift:
      return plain;
    case Modifier::ctrl:
      return with_ctrl;
    // Leaves the switch for the silent result below, so Alt with a pad key does not even sound the
    // bell.
    case Modifier::alt:
      break;
  }
  return EditAction::nothing;
}

// Alt with a letter, a digit, "-" or "=" has no use here; Alt with any
// other character gives no key at all.
EditAction alt_action(std::uint8_t byte) {
  bool named = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
               (byte >= '0' && byte <= '9') || byte == '-' || byte == '=';
  return named ? EditAction::bell : EditAction::nothing;
}

}  // namespace

EditAction edit_action(const Key& key) {
  switch (key.name) {
    case KeyName::byte:
      return byte_action(key.byte);
    case KeyName::left:
      return pad_action(key.modifier, EditAction::left, EditAction::word_left);
    case KeyName::right:
      return pad_action(key.modifier, EditAction::right, EditAction::word_right);
    case KeyName::home:
      return pad_action(key.modifier, EditAction::home, EditAction::bell);
    case KeyName::end:
      return pad_action(key.modifier, EditAction::end, EditAction::delete_to_end);
    case KeyName::insert:
      return pad_action(key.modifier, EditAction::toggle_insert, EditAction::nothing);
    case KeyName::del:
      return pad_action(key.modifier, EditAction::delete_at, EditAction::nothing);
    case KeyName::up:
    case KeyName::down:
      return pad_action(key.modifier, EditAction::bell, EditAction::nothing);
    // Unlike Up and Down, these sound the bell with Ctrl too.
    case KeyName::page_up:
    case KeyName::page_down:
      return pad_action(key.modifier, EditAction::bell, EditAction::bell);
    case KeyName::shift_tab:
    case KeyName::ctrl_2:
    case KeyName::ctrl_print_screen:
    case KeyName::no_use:
      return EditAction::bell;
    case KeyName::alt_key:
      return alt_action(key.byte);
    // Plain function keys are silent here; with Shift, Ctrl or Alt they sound the bell.
    case KeyName::function_key:
      return key.modifier == Modifier::none ? EditAction::nothing : EditAction::bell;
    case KeyName::ctrl_break:
      return EditAction::break_run;
  }
  return EditAction::nothing;
}

bool keeps_insert_mode(EditAction action) {
  switch (action) {
    case EditAction::enter:
    case EditAction::left:
    case EditAction::right:
    case EditAction::home:
    case EditAction::end:
    case EditAction::word_left:
    case EditAction::word_right:
    case EditAction::delete_to_end:
    case EditAction::erase:
    case EditAction::insert_off:
      return false;
    // Typing, Tab, Backspace, Del, the bell keys and the silent ones land here. toggle_insert must
    // as well: the caller clears the flag after acting, so a false here would undo the switch at
    // once.
    default:
      return true;
  }
}

}  // namespace tarnivello
