#include "CommandLine.h"

#include <cctype>

namespace {

bool IsShortConfigure(const std::string& arg) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  if (std::tolower(static_cast<unsigned char>(arg[1])) != 'c') return false;
  if (arg.size() == 2) return true;
  // "/c:NNN": the parent window's handle, decimal.
  if (arg[0] != '/' || arg[2] != ':' || arg.size() == 3) return false;
  for (size_t i = 3; i < arg.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(arg[i]))) return false;
  return true;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine result;
  if (args.empty()) return result;
  const std::string& first = args[0];
  if (IsShortConfigure(first)) {
    result.RunMode = 1;
  } else if (first == "--configure") {
    result.RunMode = 1;
    if (args.size() > 1 && !args[1].empty()) result.PackageFile = args[1];
  }
  return result;
}
