/*
 * Turns the keyboard's non-waiting read into polling, blocking and draining reads, sleeping in the
 * platform's waiter between tries and servicing the ticker in some of them.
 */
#include "screen/keys.h"

#include <algorithm>

namespace velmaro {

std::string ReadWaitingKey(Platform& platform) {
  platform.ticker.Service();
  return platform.keyboard.ReadKey();
}

void WaitForActivity(Platform& platform) {
  platform.waiter.Wait(platform.ticker.NextDue(), &platform.keyboard, nullptr);
}

void WaitForActivity(Platform& platform, double until) {
  platform.waiter.Wait(std::min(until, platform.ticker.NextDue()), &platform.keyboard, nullptr);
}

std::string WaitForKey(Platform& platform) {
  for (;;) {
    std::string key = ReadWaitingKey(platform);
    if (!key.empty()) return key;
    // The wait can also end because the ticker is due, with no key there; the next round then
    // services it and reads again.
    WaitForActivity(platform);
  }
}

std::string WaitOneKey(Platform& platform) {
  for (;;) {
    std::string key = platform.keyboard.ReadKey();
    if (!key.empty()) return key;
    platform.ticker.ServiceBlocked();
    platform.waiter.Wait(kNever, &platform.keyboard, nullptr);
  }
}

bool KeyWaiting(Platform& platform) {
  const KeyPeek peek = platform.keyboard.Peek();
  // Either code alone counts, so a key with a scan code but character 0 is still seen.
  return peek.scan != 0 || peek.character != 0;
}

void DiscardWaitingKeys(Platform& platform) {
  platform.ticker.Service();
  while (!platform.keyboard.ReadKey().empty()) {
  }
}

int KeyCode(const std::string& key) {
  if (key.empty()) return 0;
  // Without the cast, codes above 127 could come out negative where char is signed.
  return static_cast<unsigned char>(key.back());
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace velmaro
