/*
 * Creates, reads, matches and frees the heap objects for texts and compiled patterns. A pattern
 * object owns a separate text object that its destructor frees, so one delete releases both.
 * Creators hold the half-built object in a unique_ptr until it is complete, so running out of
 * memory on the way leaks nothing.
 */
#include "regex/objects.h"

#include <cstring>
#include <new>

StringObject* newStringObject(const char* text) noexcept {
  if (text == nullptr) text = "";
  // Counts the terminating zero, so "abc" takes 4 bytes and the memcpy brings the terminator
  // along.
  const std::size_t size = std::strlen(text) + 1;
  std::unique_ptr<StringObject> object(new (std::nothrow) StringObject);
  if (!object) return nullptr;
  object->text.reset(new (std::nothrow) char[size]);
  if (!object->text) return nullptr;
  std::memcpy(object->text.get(), text, size);
  return object.release();
}

void freeStringObject(StringObject* object) noexcept { delete object; }

RegexpObject::~RegexpObject() { freeStringObject(patternText); }

RegexpObject* newRegexpObject(const char* pattern) noexcept {
  std::unique_ptr<RegexpObject> object(new (std::nothrow) RegexpObject);
  if (!object) return nullptr;
  object->patternText = newStringObject(pattern);
  if (!object->patternText) return nullptr;
  compilePattern(pattern, object->compiled);
  return object.release();
}

void freeRegexpObject(RegexpObject* object) noexcept { delete object; }

const char* regexpObjectText(const RegexpObject* object) noexcept {
  if (object == nullptr || object->patternText == nullptr) return "";
  return object->patternText->text.get();
}

bool regexpObjectMatches(const StringObject* text, const RegexpObject* pattern) noexcept {
  if (text == nullptr || pattern == nullptr || !text->text) return false;
  return patternMatches(pattern->compiled, text->text.get());
}
