#pragma once
#include <string>

namespace varnek::db {

class ConnectionPool;

// The account of a connection.
struct DbCredentials {
  std::string user;
  std::string password;
};

// How the server makes connections: the account it uses unless a caller names another, and the pool that
// lends attachments.
struct Connector {
  ConnectionPool* pool = nullptr;
  DbCredentials credentials;
};

}  // namespace varnek::db
