#include "common/keytable.h"

uint8_t securityLevel(std::string_view text, uint8_t whenEmpty) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return whenEmpty;
  if (text == "0" || text == "1") return static_cast<uint8_t>(text[0] - '0');
  return 2;
}
