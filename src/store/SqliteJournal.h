#pragma once

#include <string_view>

namespace ares {

class SqliteConnection;

// How long a write waits for another program's write to finish before it fails. The meet
// software's own writes are short; a lock held longer than this is a fault the operator must
// hear about rather than a frozen capture window, and the serial line buffers a few seconds
// of console traffic meanwhile.
inline constexpr int kBusyTimeoutMs = 5000;

// Sets a connection up for sharing the file with the meet software while times are being
// captured: WAL journal mode (readers in other connections never block an append and never
// see half a row), synchronous FULL (a committed time survives a power cut, not only a
// crash of this program), and the busy timeout above. Throws StoreError beginning with
// "what" when a setting cannot be made, WAL in particular.
void SetUpSharedJournal(SqliteConnection& db, std::string_view what);

}  // namespace ares
