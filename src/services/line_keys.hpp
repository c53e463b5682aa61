#pragma once
// What each PC key does in the line editor.
#include "platform/host/keys.hpp"

namespace tarnivello {

enum class EditAction {
  type,                  // the key's byte is typed
  enter,                 // ends the entry
  backspace,             // deletes left of the position (at 0: at it)
  delete_at,             // deletes the byte at the position
  left,
  right,                 // at the end of the text it types a blank
  home,
  end,
  word_left,
  word_right,
  delete_to_end,
  erase,                 // deletes the whole text
  tab,
  toggle_insert,
  toggle_function_keys,  // the function-key line on row 25
  insert_off,            // nothing but switching insert mode off
  break_run,
  bell,                  // a key with no use here
  nothing,
};

EditAction edit_action(const platform::Key& key);

// Whether insert mode stays as it was after the action.
bool keeps_insert_mode(EditAction action);

}  // namespace tarnivello
