/*
 * Asks isatty once, on construction, whether standard output and input are consoles, and writes
 * output bytes straight to descriptor 1.
 */
#include "platform/posix_terminal.hpp"

#include <unistd.h>

namespace tarnivello::platform {

// STUB
struct PosixTerminal::State {};
// A stream to be redirected must be replaced before this runs, because descriptors 0 and 1 are
// examined here.
PosixTerminal::PosixTerminal() : state_(std::make_unique<State>()) {
  output_console_ = isatty(1) != 0;
  input_console_ = isatty(0) != 0;
}
PosixTerminal::~PosixTerminal() = default;
void PosixTerminal::present(const Screen&) {}
void PosixTerminal::write_output(std::string_view bytes) {
  // A failed write is dropped without telling the caller.
  if (::write(1, bytes.data(), bytes.size()) < 0) return;
}
void PosixTerminal::bell() {}
void PosixTerminal::begin_key_input() {}
void PosixTerminal::end_key_input() {}
std::optional<Key> PosixTerminal::read_key() { return std::nullopt; }
bool PosixTerminal::key_waiting() { return false; }
void PosixTerminal::discard_typed_keys() {}
void PosixTerminal::await_any_key() {}
void PosixTerminal::restore() {}
int PosixTerminal::pending_signal() const { return 0; }

}  // namespace tarnivello::platform
