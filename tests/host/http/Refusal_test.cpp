#include <gtest/gtest.h>

#include <atomic>

#include "TestSupport.h"

namespace varnek::http::testing {
namespace {

struct RefusalCase {
  const char* name;
  std::string request;
  int status;
  const char* refusal;
};

void PrintTo(const RefusalCase& refusal_case, std::ostream* out) { *out << refusal_case.name; }

std::string Head(std::string_view fields, std::string_view target = "/r") {
  return "POST " + std::string(target) + " HTTP/1.1\r\nHost: t\r\n" + std::string(fields) + "\r\n";
}

std::string ChunkOf(size_t size) {
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", size);
  return size_line + std::string(size, 'x') + "\r\n";
}

constexpr size_t kMaxBody = 1000;

// Only the head is sent where the answer must come before the body is read.
std::vector<RefusalCase> RefusalCases() {
  return {
      {"TwoEqualContentLengths", Head("Content-Length: 2\r\nContent-Length: 2\r\n") + "ab", 400, "malformed"},
      {"TwoDifferentContentLengths", Head("Content-Length: 2\r\nContent-Length: 3\r\n") + "abc", 400, "malformed"},
      {"ContentLengthList", Head("Content-Length: 2, 2\r\n") + "ab", 400, "malformed"},
      {"ContentLengthWithPlus", Head("Content-Length: +35\r\n"), 400, "malformed"},
      {"NegativeContentLength", Head("Content-Length: -1\r\n"), 400, "malformed"},
      {"ContentLengthWithSpace", Head("Content-Length: 3 5\r\n"), 400, "malformed"},
      {"ContentLengthOverflow", Head("Content-Length: 99999999999999999999999\r\n"), 400, "malformed"},
      {"ChunkedThenContentLength", Head("Transfer-Encoding: chunked\r\nContent-Length: 2\r\n") + "0\r\n\r\n", 400,
       "malformed"},
      {"ContentLengthThenChunked", Head("Content-Length: 2\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n", 400,
       "malformed"},
      {"OtherEncodingThenContentLength", Head("Transfer-Encoding: gzip\r\nContent-Length: 2\r\n") + "ab", 400,
       "malformed"},
      {"TransferEncodingOtherThanChunked", Head("Transfer-Encoding: gzip\r\n"), 400, "malformed"},
      {"TransferEncodingListEndingInChunked", Head("Transfer-Encoding: gzip, chunked\r\n") + "0\r\n\r\n", 400,
       "malformed"},
      {"FieldWithoutColon", Head("X-Note no colon\r\n"), 400, "malformed"},
      {"WhitespaceBeforeColon", Head("X-Note : a\r\n"), 400, "malformed"},
      {"ObsFold", Head("X-Note: a\r\n folded\r\n"), 400, "malformed"},
      {"NulInHeader", Head(std::string("X-Note: a\0b\r\n", 13)), 400, "malformed"},
      {"BareCrInHeader", Head("X-Note: a\rb\r\n"), 400, "malformed"},
      {"BadChunkSize", Head("Transfer-Encoding: chunked\r\n") + "zz\r\nab\r\n0\r\n\r\n", 400, "malformed"},
      {"SignedChunkSize", Head("Transfer-Encoding: chunked\r\n") + "+2\r\nab\r\n0\r\n\r\n", 400, "malformed"},
      {"UnknownHttpVersion", "POST /r HTTP/2.0\r\nHost: t\r\n\r\n", 400, "malformed"},
      {"GzipBody", Head("Content-Encoding: gzip\r\nContent-Length: 2\r\n") + "ab", 415, "unsupported encoding"},
      {"BrotliBody", Head("Content-Encoding: br\r\nContent-Length: 2\r\n") + "ab", 415, "unsupported encoding"},
      {"DeclaredBodyTooLarge", Head("Content-Length: 1001\r\n"), 413, "body too large declared"},
      {"ChunkedBodyGrowingTooLarge", Head("Transfer-Encoding: chunked\r\n") + ChunkOf(kMaxBody) + ChunkOf(1), 413,
       "body too large read"},
      {"HeaderBlockTooLarge", Head("X-Big: " + std::string(5000, 'a') + "\r\n"), 431, "header too large"},
      {"TooManyFields", Head([] {
         std::string fields;
         for (int i = 0; i < 21; ++i) fields += "X-F" + std::to_string(i) + ": v\r\n";
         return fields;
       }()),
       431, "header too large"},
      {"TargetTooLong", Head("", "/" + std::string(300, 't')), 414, "url too long"},
  };
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {
 protected:
  static ServerOptions Options() {
    ServerOptions options = QuickOptions();
    options.max_body = kMaxBody;
    options.max_header_bytes = 4096;
    options.max_header_count = 20;  // Host and 19 more
    options.max_target_length = 256;
    return options;
  }

  std::atomic<int> handled_{0};
  TestServer server_{[this](Request& request) {
                       ++handled_;
                       return Echo(request);
                     },
                     Options()};
};

TEST_P(RefusalTest, IsAnsweredWithItsStatusAndClosesTheConnection) {
  RawConnection connection(server_.Port());
  connection.Send(GetParam().request);

  std::optional<RawAnswer> answer = connection.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, GetParam().status);
  EXPECT_EQ(answer->body, GetParam().refusal);
  EXPECT_EQ(ValueOf(answer->headers, "Server"), "VarnekSrv");
  EXPECT_EQ(ValueOf(answer->headers, "Connection"), "close");
  EXPECT_TRUE(connection.ClosedWithin(2s));
  EXPECT_EQ(handled_, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RefusalRendererTest, SuppliesTheAnswerButNotItsStatus) {
  Server server(QuickOptions(), Echo, [](Refusal, const Request* head) {
    Response response;
    response.status = 200;
    response.reason = "Troppo grande";
    response.body = head != nullptr ? "for " + head->path : "no head";
    return response;
  });
  server.Bind("127.0.0.1", 0);
  server.Start();
  RawConnection connection(server.Port());
  connection.Send(Head("Content-Encoding: gzip\r\nContent-Length: 0\r\n", "/photos?id=1"));

  std::optional<RawAnswer> answer = connection.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 415);
  EXPECT_EQ(answer->reason, "Troppo grande");
  EXPECT_EQ(answer->body, "for /photos");
}

}  // namespace
}  // namespace varnek::http::testing
