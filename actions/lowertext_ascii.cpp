// Host tree: ASCII lower case.
#include <cctype>

#include "actions/sidefile.h"

void lowerText(char* text) {
  for (; *text != '\0'; ++text) {
    const unsigned char c = static_cast<unsigned char>(*text);
    if (c >= 'A' && c <= 'Z') *text = static_cast<char>(c - 'A' + 'a');
  }
}
