// `kestrel --convert [OPTIONS] FILE|FOLDER...`: the program as a command-line converter. It needs
// no display (an event loop without any window system), does not meet a running window (no
// hand-over, no lists, no playlist) and reads the options file without ever writing it.
#pragma once

namespace tb::cli {

// Whether the program is started as the converter: "--convert" among its arguments.
bool IsConvertCommand(int argc, char **argv);
// Runs the conversion the arguments ask for and returns the program's exit status.
int RunConvertCommand(int argc, char **argv);

} // namespace tb::cli
