#pragma once

namespace tarnivello::platform {

// A standard stream that the caller left closed is opened on the null
// device, before anything else is opened: otherwise the first file the run
// opens would take its number, the setup dialogue would read that file as
// typed answers and printing would land in a screen file.
void open_closed_standard_streams();

}  // namespace tarnivello::platform
