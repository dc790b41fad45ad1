// Host tree: ASCII lower case.
#include "common/patternorder.h"
#include "common/text.h"

void lowerText(char* text) {
  for (; *text != '\0'; ++text) *text = asciiLower(*text);
}
