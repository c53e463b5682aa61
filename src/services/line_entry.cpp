#include "services/line_entry.hpp"

#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"

namespace tarnivello {

Text input_line(Console&, FailureTrap&) { raise_failure(62); }  // STUB

}  // namespace tarnivello
