#pragma once
// Reading keys the way the pages of the program do, with the status poll's
// timer event serviced at the right places.

#include <string>

#include "platform/platform.h"

namespace velmaro {

// Services the timer event, then takes a waiting key without waiting ("" when
// none waits). This is the program's "read a waiting key without waiting".
std::string ReadWaitingKey(Platform& platform);

// Blocks until a key waits or the timer event falls due (no busy loop); with
// until, at the latest until then (monotonic seconds).
void WaitForActivity(Platform& platform);
void WaitForActivity(Platform& platform, double until);

// Reads waiting keys again and again until there is one; the timer event is
// serviced meanwhile.
std::string WaitForKey(Platform& platform);

// Blocks for exactly one key; the timer event is not serviced.
std::string WaitOneKey(Platform& platform);

// Whether a key waits, without taking it and without servicing the timer event.
bool KeyWaiting(Platform& platform);

// Drops every key waiting at this moment (the timer event is serviced once).
void DiscardWaitingKeys(Platform& platform);

// The key code of a key text: the code of its last character (for an
// extended key its scan code); 0 for an empty text.
int KeyCode(const std::string& key);

std::string UpperCase(std::string text);

}  // namespace velmaro
