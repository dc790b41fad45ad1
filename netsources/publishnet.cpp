// Publishing a POP3 or IMAP4 poll. Apart from the shared publication steps so
// that programs without the socket transport do not need its calls.
#include "netsources/netport.h"
#include "headers/headertable.h"

// The socket transport's calls (defined where it is built; tests supply
// doubles): the IMAP4 session is kept open between polls; close the server
// connection; end the network poll (endPoll, then hang up if asked).
bool isImapKeptOpen();
void closeConnection();
void endNetworkPoll();

#include <algorithm>
#include <cstdint>

void publishPollResult(bool newFound, std::int32_t total, std::int32_t skipped,
                       std::int32_t stored, ReceivedMark& rememberedNewest,
                       const ReceivedMark& workingNewest) {
  if (!isImapKeptOpen()) closeConnection();
  if (compareReceivedMark(workingNewest, rememberedNewest) > 0)
    rememberedNewest = workingNewest;
  // Counts come from the server: keep the difference inside 32 bits.
  const std::int64_t count = std::int64_t{total} - skipped;
  const std::int32_t messageCount = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(count, INT32_MIN, INT32_MAX));
  netPort().showPublication(applyPollResult(messageCount, stored, newFound));
  netPort().tracePublication(newFound);
  endNetworkPoll();
}
