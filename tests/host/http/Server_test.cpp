/*
 * Drives a started Server end to end over raw loopback sockets. Each test builds a TestServer with
 * its own handler or options, writes hand-made request bytes through RawConnection, and checks the
 * parsed answers or the moment the server closes the socket. Together the tests cover keep-alive
 * and pipelining order and how the handler's Response is framed: file bodies, Content-Length, the
 * Server field, and cleaning of the reason and header values. They also cover 500s, the rules that
 * close a connection, 100-continue, chunked bodies and Bind errors. Every server is built from
 * QuickOptions, so a stuck case fails within seconds instead of hanging.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "TestSupport.h"

namespace varnek::http::testing {
namespace {

// Two POSTs share one socket. Echo joins method, path and body, so the query "?x=1" of the target
// is absent from "POST /items first". A kept-alive answer carries no Connection field at all.
TEST(ServerTest, AnswersPostsOnOneKeptAliveConnection) {
  TestServer server;
  RawConnection connection(server.Port());

  for (std::string body : {"first", "second"}) {
    ASSERT_TRUE(connection.Send(Post("/items?x=1", body)));
    std::optional<RawAnswer> answer = connection.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->reason, "OK");
    EXPECT_EQ(answer->body, "POST /items " + body);
    EXPECT_EQ(ValueOf(answer->headers, "Server"), "VarnekSrv");
    EXPECT_EQ(ValueOf(answer->headers, "Content-Type"), "text/plain");
    EXPECT_FALSE(answer->headers.Has("Connection"));
  }
}

// The file holds 100006 bytes: the 6 of "file\r\n" plus 100000 'x'. Content-Length must therefore
// come from the file, not from the 7-byte text body "ignored". The CR LF inside the file shows
// that its bytes are sent unaltered.
TEST(ServerTest, SendsAFileBodyAsItIsOnDiskInPlaceOfTheTextBody) {
  const std::string file_name = ::testing::TempDir() + "file_body";
  const std::string content = "file\r\n" + std::string(100000, 'x');
  std::ofstream(file_name, std::ios::binary) << content;
  TestServer server([&](Request&) {
    Response response;
    response.headers.Add("Content-Type", "application/octet-stream");
    response.body = "ignored";
    response.file = BodyFile::Open(file_name);
    return response;
  });
  RawConnection connection(server.Port());
  for (int round = 0; round < 2; ++round) {  // the connection is kept for the next request
    ASSERT_TRUE(connection.Send(Post("/f", "")));
    std::optional<RawAnswer> answer = connection.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(ValueOf(answer->headers, "Content-Length"), std::to_string(content.size()));
    EXPECT_EQ(ValueOf(answer->headers, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(answer->body, content);
  }
  // BodyFile::Open reports failure through IsOpen rather than by throwing, both for a missing path
  // and for a directory.
  EXPECT_FALSE(BodyFile::Open(file_name + ".missing").IsOpen());
  EXPECT_FALSE(BodyFile::Open(::testing::TempDir()).IsOpen());  // a folder is no file body
  std::remove(file_name.c_str());
}

// The handler copies the Request it receives, so every parsed part can be inspected after the
// answer has arrived.
TEST(ServerTest, HandsTheHandlerTheWholeRequest) {
  Request seen;
  TestServer server([&seen](Request& request) {
    seen = request;
    return Response();
  });
  RawConnection connection(server.Port());
  connection.Send(Post("/a/b?c=d", "{}", "X-One: 1\r\nx-two: 2\r\n"));
  ASSERT_TRUE(connection.ReadAnswer());

  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/a/b?c=d");
  EXPECT_EQ(seen.path, "/a/b");
  EXPECT_EQ(seen.body, "{}");
  EXPECT_EQ(seen.peer, "127.0.0.1");
  // Find ignores case, so "X-TWO" matches the field sent as "x-two".
  EXPECT_EQ(ValueOf(seen.headers, "X-TWO"), "2");
  std::vector<std::string> names;
  for (const Field& field : seen.headers) names.push_back(field.name);
  // Host and Content-Length come first because Post writes them before the extra fields, and each
  // name keeps the case it was sent in.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Content-Length", "X-One", "x-two"}));
}

// The handler sleeps for as many milliseconds as the body says: 60, 0 and 20. The second and third
// requests would therefore finish before the first if answers were sent as handlers finish.
TEST(ServerTest, AnswersPipelinedRequestsInOrderEachOnce) {
  TestServer server([](Request& request) {
    // The first takes longest: answers must still keep the order of the requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request.body)));
    return Echo(request);
  });
  RawConnection connection(server.Port());
  // All three requests go out in one write, so the server must split them out of a single buffer.
  connection.Send(Post("/1", "60") + Post("/2", "0") + Post("/3", "20"));

  for (std::string expected : {"POST /1 60", "POST /2 0", "POST /3 20"}) {
    std::optional<RawAnswer> answer = connection.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, expected);
  }
  // A fourth read finds nothing within 200 ms, which shows that no request was answered twice.
  EXPECT_FALSE(connection.ReadAnswer(200ms));
}

// A Range field is not honoured: the whole 10-byte body comes back with status 200, not a partial
// answer.
TEST(ServerTest, IgnoresRange) {
  TestServer server([](Request&) {
    Response response;
    response.body = "0123456789";
    return response;
  });
  RawConnection connection(server.Port());
  connection.Send("GET /file HTTP/1.1\r\nHost: t\r\nRange: bytes=2-4\r\n\r\n");

  std::optional<RawAnswer> answer = connection.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "0123456789");
}

// The handler's reason holds a CR LF, a would-be field line and 300 'z'. The server drops the line
// break and control characters, then cuts the reason to 200 bytes, so that text stays inside the
// status line. The X-Message header value loses its CR LF the same way.
TEST(ServerTest, SendsTheHandlersReasonOnOneLineCutShort) {
  TestServer server([](Request&) {
    Response response;
    response.status = 409;
    response.reason = "Codice gi\xc3\xa0 usato\r\nX-Injected: 1\r\n" + std::string(300, 'z');
    response.headers.Add("X-Message", "one\r\nX-Other: 2");
    return response;
  });
  RawConnection connection(server.Port());
  connection.Send(Post("/", ""));

  std::optional<RawAnswer> answer = connection.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 409);
  // rfind with position 0 only tests whether the reason starts with the given prefix.
  EXPECT_EQ(answer->reason.rfind("Codice gi\xc3\xa0 usatoX-Injected: 1zzz", 0), 0u) << answer->reason;
  EXPECT_EQ(answer->reason.size(), 200u);
  EXPECT_EQ(ValueOf(answer->headers, "X-Message"), "oneX-Other: 2");
  EXPECT_FALSE(answer->headers.Has("X-Injected"));
  EXPECT_FALSE(answer->headers.Has("X-Other"));
}

// Content-Length, Server and Transfer-Encoding set by the handler are replaced or dropped. The
// answer has exactly one Content-Length, for the 3-byte body, the server's own Server value, and
// no chunked framing.
TEST(ServerTest, KeepsFramingAndServerFieldsItsOwn) {
  TestServer server([](Request&) {
    Response response;
    response.body = "abc";
    response.headers.Add("Content-Length", "99");
    response.headers.Add("Server", "other");
    response.headers.Add("Transfer-Encoding", "chunked");
    return response;
  });
  RawConnection connection(server.Port());
  connection.Send(Post("/", ""));

  std::optional<RawAnswer> answer = connection.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "abc");
  EXPECT_EQ(answer->headers.Count("Content-Length"), 1u);
  EXPECT_EQ(ValueOf(answer->headers, "Server"), "VarnekSrv");
  EXPECT_FALSE(answer->headers.Has("Transfer-Encoding"));
}

// A throwing handler yields a 500 with a UTF-8 text body, and the same connection then serves the
// next request normally.
TEST(ServerTest, AnswersAThrowingHandler500AndKeepsServing) {
  TestServer server([](Request& request) -> Response {
    if (request.path == "/fail") throw std::runtime_error("bug");
    return Echo(request);
  });
  RawConnection connection(server.Port());
  connection.Send(Post("/fail", ""));
  std::optional<RawAnswer> failed = connection.ReadAnswer();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(ValueOf(failed->headers, "Content-Type"), "text/plain; charset=utf-8");

  connection.Send(Post("/fine", "x"));
  std::optional<RawAnswer> fine = connection.ReadAnswer();
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->body, "POST /fine x");
}

// Response::close makes the server send Connection: close and then shut the socket. ClosedWithin
// waits up to 2 s for the end of the stream.
TEST(ServerTest, ClosesWhenTheAnswerSaysSo) {
  TestServer server([](Request&) {
    Response response;
    response.close = true;
    return response;
  });
  RawConnection connection(server.Port());
  connection.Send(Post("/", ""));

  std::optional<RawAnswer> answer = connection.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(ValueOf(answer->headers, "Connection"), "close");
  EXPECT_TRUE(connection.ClosedWithin(2s));
}

// keep_alive_max_requests is 2 and three requests are pipelined. The second answer must carry
// Connection: close, and the socket must then close.
TEST(ServerTest, ClosesAfterTheLastRequestAllowedOnAConnection) {
  ServerOptions options = QuickOptions();
  options.keep_alive_max_requests = 2;
  TestServer server(Echo, options);
  RawConnection connection(server.Port());
  connection.Send(Post("/1", "") + Post("/2", "") + Post("/3", ""));

  ASSERT_TRUE(connection.ReadAnswer());
  std::optional<RawAnswer> last = connection.ReadAnswer();
  ASSERT_TRUE(last);
  // Echo with an empty body leaves a trailing space after the path.
  EXPECT_EQ(last->body, "POST /2 ");
  EXPECT_EQ(ValueOf(last->headers, "Connection"), "close");
  EXPECT_TRUE(connection.ClosedWithin(2s));
}

// Two cases end the connection after one answer: an HTTP/1.0 request with no Connection field, and
// an HTTP/1.1 request with Connection: close.
TEST(ServerTest, FollowsTheClientsConnectionChoice) {
  TestServer server;
  RawConnection http10(server.Port());
  // The request has no Host and no Content-Length, yet a bodiless HTTP/1.0 GET is accepted and
  // echoed as "GET /old ".
  http10.Send("GET /old HTTP/1.0\r\n\r\n");
  std::optional<RawAnswer> answer = http10.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "GET /old ");
  EXPECT_TRUE(http10.ClosedWithin(2s));

  RawConnection closing(server.Port());
  closing.Send(Post("/", "", "Connection: close\r\n"));
  ASSERT_TRUE(closing.ReadAnswer());
  EXPECT_TRUE(closing.ClosedWithin(2s));
}

// An idle_timeout of 100 ms closes a kept-alive socket that sends nothing after its answer, well
// inside the 2 s wait.
TEST(ServerTest, ClosesAnIdleKeptAliveConnection) {
  ServerOptions options = QuickOptions();
  options.idle_timeout = 100ms;
  TestServer server(Echo, options);
  RawConnection connection(server.Port());
  connection.Send(Post("/", ""));
  ASSERT_TRUE(connection.ReadAnswer());

  EXPECT_TRUE(connection.ClosedWithin(2s));
}

// With Expect: 100-continue the server answers the head first. ReadAnswer reads that interim 100
// as a complete answer with an empty body, since it carries no Content-Length.
TEST(ServerTest, AsksForTheBodyOnlyOnceTheHeadIsAccepted) {
  TestServer server;
  RawConnection connection(server.Port());
  connection.Send("POST /up HTTP/1.1\r\nHost: t\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");

  std::optional<RawAnswer> interim = connection.ReadAnswer();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100);
  // The 4 body bytes are sent only after the interim answer, so the request completes only if the
  // server waited for them.
  connection.Send("body");
  std::optional<RawAnswer> answer = connection.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "POST /up body");
}

// Chunks of 3 and 2 bytes, ended by the zero-size chunk, join into the 5-byte body "abcde".
TEST(ServerTest, ReadsAChunkedBody) {
  TestServer server;
  RawConnection connection(server.Port());
  connection.Send("POST /c HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");

  std::optional<RawAnswer> answer = connection.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "POST /c abcde");
}

// A second Server binding the first one's port throws SocketError. Its message names the address
// with its port and says the port is in use.
TEST(ServerTest, BindRefusesAPortInUse) {
  TestServer first;
  Server second(QuickOptions(), Echo, RenderRefusalName);
  try {
    second.Bind("127.0.0.1", first.Port());
    FAIL() << "the port was taken twice";
  } catch (const SocketError& error) {
    std::string message = error.what();
    EXPECT_NE(message.find("127.0.0.1:" + std::to_string(first.Port())), std::string::npos) << message;
    EXPECT_NE(message.find("in use"), std::string::npos) << message;
  }
}

// A host name given instead of a numeric address is refused at Bind with SocketError.
TEST(ServerTest, BindRefusesANameThatIsNotAnAddress) {
  Server server(QuickOptions(), Echo, RenderRefusalName);
  EXPECT_THROW(server.Bind("no-such-host", 0), SocketError);
}

}  // namespace
}  // namespace varnek::http::testing
