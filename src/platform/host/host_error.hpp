#pragma once
// What the host reports when it refuses or fails a file operation, in the
// terms the file services need (the reasons a PC disk system gives).
namespace tarnivello::platform {

enum class HostError {
  none,
  file_not_found,       // the file itself does not exist
  path_not_found,       // a directory of the path does not exist
  access_denied,        // permissions, or a directory where a file should be
  not_a_file,           // a FIFO, a device or a socket where a file is to be read
  sharing_violation,    // another process holds a conflicting lock
  shared_directory,     // others than the user the run acts as may write the directory
  too_many_open_files,  // no free file handle
  no_directory_entry,   // no room to create a new file
  disk_full,            // no room for the data
  out_of_memory,
  // Device trouble: the host reports trouble with the medium or device.
  write_protected,  // read-only file system or medium
  no_such_unit,
  out_of_paper,
  write_fault,
  not_ready,
  unknown_medium,
  io_error,
  interrupted,  // a termination signal broke the request off
};

}  // namespace tarnivello::platform
