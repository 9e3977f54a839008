#include "report/markup.hpp"

namespace quilmeran::report {

std::string escaped(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&#39;"; break;
      default:
        s += (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ? '?' : c;
    }
  }
  return s;
}

std::string printable(std::string_view text) {
  std::string s;
  for (char c : text) s += (c >= 0x20 && c < 0x7f) ? c : '?';
  return s;
}

}  // namespace quilmeran::report
