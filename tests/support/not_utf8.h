// not_utf8.h: byte strings that are not UTF-8, each as a reader of text meets it, for the tests
// that check every reader of key text refuses them alike (key scripts, the window's text input,
// the page's key values).
#pragma once

inline constexpr const char* kNotUtf8[] = {
    "\x80",              // a continuation byte alone
    "\xC3",              // a lead byte alone
    "\xE2\x82",          // a character cut short
    "\xC1\x81",          // 'A' in two bytes
    "\xE0\x81\x81",      // 'A' in three bytes
    "\xF0\x80\x81\x81",  // 'A' in four bytes
    "\xC0\x80",          // NUL in two bytes
    "\xED\xA0\x80",      // a UTF-16 surrogate
    "\xF4\x90\x80\x80",  // past U+10FFFF
    "\xF5\x80\x80\x80",  // a lead byte no character has
    "\xFF",
};
