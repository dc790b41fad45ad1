// Host tree: the table-driven converter is the platform's.
#include "headers/charset.h"

const CharsetConverter& platformCharsetConverter() { return tableCharsetConverter(); }
