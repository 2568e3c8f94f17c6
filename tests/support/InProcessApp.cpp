/*
 * Serves requests through the app's route table with no socket. The constructor builds Services on
 * the folder's environment and the outside client, builds the route table from them, and prepares
 * the viewer schema in the user database. Send adds a JSON content type to non-GET requests and
 * matches a route by method, path and Accept. It then runs the route and turns the host's Answer
 * into an HttpReply, reading a file-backed body into memory.
 */
#include "support/InProcessApp.h"

#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "app/Server.h"
#include "host/ErrorAnswers.h"
#include "host/HttpHost.h"

namespace varnek::test {

namespace {

// Headers compares names without case, so "accept" also finds "Accept"; when a name repeats, the
// first match is returned.
const std::string* HeaderOf(const Headers& headers, const std::string& name) {
  auto it = headers.find(name);
  return it == headers.end() ? nullptr : &it->second;
}

// The bytes of an answer sent from a file.
std::string Contents(http::BodyFile& file) {
  // Release hands the descriptor over to this function, which closes it after reading.
  const int descriptor = file.Release();
  std::string bytes;
  char buffer[65536];
  // Stops at end of file (0) or on an error (-1), keeping the bytes read so far.
  for (ssize_t n; (n = ::read(descriptor, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  ::close(descriptor);
  return bytes;
}

HttpReply ReplyOf(host::Answer answer) {
  HttpReply reply;
  reply.status = answer.status;
  if (!answer.content_type.empty()) reply.headers.emplace("Content-Type", answer.content_type);
  for (auto& [name, value] : answer.headers) reply.headers.emplace(name, value);
  reply.body = answer.file.IsOpen() ? Contents(answer.file) : std::move(answer.body);
  return reply;
}

}  // namespace

InProcessApp::InProcessApp(const std::filesystem::path& folder)
    : services_{EnvironmentIn(folder), outside_}, routes_(app::BuildRouteTable(services_)) {
  std::unique_ptr<db::Database> users = services_.environment.Directory().OpenUserDatabase();
  if (!users || !users->Connected()) throw std::runtime_error("no user database in " + folder.string());
  app::BootstrapViewerSchema(*users);
}

HttpReply InProcessApp::Send(const std::string& method, const std::string& path, const std::string& body,
                             const Headers& headers) {
  Headers sent = headers;
  if (method != "GET" && sent.find("Content-Type") == sent.end()) sent.emplace("Content-Type", "application/json");
  const std::string* accept = HeaderOf(sent, "Accept");
  const host::Route* route = routes_.Match(method, path, accept);
  if (route == nullptr) return ReplyOf(host::ShortErrorAnswer(404, "Not Found", host::kClassNotFound, accept));
  return ReplyOf(host::RunRoute(*route, method, path, {HeaderOf(sent, "Content-Type"), body}));
}

}  // namespace varnek::test
