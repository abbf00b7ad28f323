#pragma once
// The body of the process: crash records, the command line, the single-instance rule, the
// file association, the main window and its frame loop.
namespace kv {

// `argv` as main received it. Returns the process's exit status: 0, or 1 when the window
// could not be opened ("Error: {description}" on standard error).
int app_main(int argc, char** argv);

}  // namespace kv
