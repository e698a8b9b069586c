// An independent check of a nodelist database: both index files pass the
// structural checker, every entry of either index leads to a record that
// carries that entry's key, and every record reachable by address is in the
// operator index under its key (and the other way round).
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "index/check.h"
#include "index/index.h"
#include "nodelist/nodelist_db.h"
#include "nodemgr/node_edits.h"

namespace ktal::test {

// The records reachable by address, by their address text.
using NodesByAddress = std::map<std::string, NodeImage>;

inline std::string Hex(const std::string& key) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : key) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Checks the open database `db` (on `engine`); fills *nodes when given.
inline ::testing::AssertionResult NodelistAgrees(IdxEngine& engine, NodelistDb& db,
                                                 NodesByAddress* nodes = nullptr) {
  IdxCursor* by_address = db.address_cursor();
  IdxCursor* by_operator = db.operator_cursor();
  for (IdxCursor* cursor : {by_address, by_operator}) {
    if (cursor == nullptr) continue;
    const IdxCheckResult check = IdxCheck(engine, cursor);
    if (!check.ok) {
      return ::testing::AssertionFailure()
             << "index check: " << (check.messages.empty() ? "" : check.messages[0]);
    }
  }
  NodesByAddress found;
  int32_t data;
  for (int step = engine.IdxFirst(by_address, &data); step == IDX_OK;
       step = engine.IdxNext(by_address, &data)) {
    std::string key;
    engine.IdxGetKey(by_address, &key);
    NodeImage m;
    if (db.NlRead(&m, data) != 1) {
      return ::testing::AssertionFailure() << "address entry " << Hex(key) << ": no record at "
                                           << data;
    }
    if (AddressKeyOf(m) != key) {
      return ::testing::AssertionFailure() << "address entry " << Hex(key) << " leads to "
                                           << FormatAddr4D(m.Address());
    }
    if (by_operator != nullptr) {
      const std::string name_key = OperatorKeyOf(m);
      int32_t pair = data;
      if (engine.IdxFindPair(by_operator, name_key.data(), static_cast<int>(name_key.size()),
                             &pair) != IDX_FOUND) {
        return ::testing::AssertionFailure() << FormatAddr4D(m.Address()) << " ["
                                             << name_key << "] is not in the operator index";
      }
    }
    found[FormatAddr4D(m.Address())] = m;
  }
  if (by_operator != nullptr) {
    for (int step = engine.IdxFirst(by_operator, &data); step == IDX_OK;
         step = engine.IdxNext(by_operator, &data)) {
      std::string key;
      engine.IdxGetKey(by_operator, &key);
      NodeImage m;
      if (db.NlRead(&m, data) != 1 || OperatorKeyOf(m) != key) {
        return ::testing::AssertionFailure() << "operator entry [" << key << "] at " << data
                                             << " leads to another name";
      }
      uint8_t address_key[8];
      int32_t pair = data;
      const int length = AddressKey(m, address_key);
      if (engine.IdxFindPair(by_address, address_key, length, &pair) != IDX_FOUND) {
        return ::testing::AssertionFailure() << "operator entry [" << key << "] leads to "
                                             << FormatAddr4D(m.Address())
                                             << ", a record no address entry reaches";
      }
    }
  }
  if (nodes) *nodes = found;
  return ::testing::AssertionSuccess();
}

// Opens the database in `directory` (Linux) on an engine of its own and
// checks it.
inline ::testing::AssertionResult NodelistAgreesIn(const std::string& directory,
                                                   NodesByAddress* nodes = nullptr) {
  IdxEngine engine;
  NodelistDb db(engine);
  if (db.NlOpen(directory) != 1) return ::testing::AssertionFailure() << "cannot open";
  return NodelistAgrees(engine, db, nodes);
}

}  // namespace ktal::test
