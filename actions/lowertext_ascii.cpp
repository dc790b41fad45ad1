// Host tree: ASCII lower case.
#include "actions/sidefile.h"
#include "common/text.h"

void lowerText(char* text) {
  for (; *text != '\0'; ++text) *text = asciiLower(*text);
}
