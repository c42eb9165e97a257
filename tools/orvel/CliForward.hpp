// The command-line parser's classes, declared for the headers that only name them. CLI11's
// header defines code that every file including it compiles anew, seconds of it (far more
// under the sanitizers), so only the source files that build or read a command line include
// <CLI/CLI.hpp>.
#pragma once

namespace CLI
{
class App;
class Option;
class Formatter;
} // namespace CLI
