#pragma once
// Memory files: 50-byte records, 22 of them used.

#include <string>

namespace velmaro {

class Session;
struct MemoryRecord;

// Opens memoryFileName + ".MEM" (created when missing), fills the table and
// writes every record back, so the file holds at least 22 records. false and
// a message in error when the file cannot be opened, read or written.
bool LoadMemoryFile(Session& session, std::string& error);
// Writes table entry n (1-22) as record n of the open file.
bool StoreMemory(Session& session, int n, std::string& error);
void CloseMemoryFile(Session& session);

}  // namespace velmaro
