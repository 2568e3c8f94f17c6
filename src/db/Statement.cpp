/*
 * Runs one Firebird statement through the OO API, preparing it lazily on the first Execute or
 * Plan. Named parameters become positional markers, and bound values are kept by upper-cased name.
 * Execute builds a fresh input message from those values, then either opens a cursor (SELECT) or
 * executes at once and keeps a single output row. Fetch copies each row out of out_buffer_ into
 * row_ through ReadRow. Every API failure marks the connection suspect before throwing. Execute
 * closes any earlier cursor itself, while SetSql and the destructor unprepare, dropping cursor,
 * metadata and handle in that order.
 */
#include "db/Statement.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/TextUtils.h"
#include "db/Database.h"
#include "db/FbApi.h"
#include "db/Transaction.h"

namespace varnek::db {

namespace {

// Character set ids as the engine reports them in metadata; only these three values are ever
// compared.
constexpr unsigned kCharsetNone = 0, kCharsetOctets = 1, kCharsetUtf8 = 4;
// Firebird dates count days from 1858-11-17; ours count milliseconds from 1970-01-01.
constexpr int64_t kUnixEpochDay = 40587;
constexpr int64_t kMsPerDay = 86400000;

bool IsIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// ISC_TIME counts ten-thousandths of a second, so dividing by 10 gives milliseconds: date 40588
// with time 36000000 gives 1 day plus 3600000 ms, that is 90000000 ms.
DateTime FromIsc(ISC_DATE date, ISC_TIME time) {
  return DateTime{(static_cast<int64_t>(date) - kUnixEpochDay) * kMsPerDay + static_cast<int64_t>(time) / 10};
}

void ToIsc(DateTime value, ISC_DATE& date, ISC_TIME& time) {
  // Floor division, so times before 1970 still get a time of day in [0, kMsPerDay): ms -1 gives
  // days -1, ms_of_day 86399999, date 40586 and time 863999990.
  int64_t days = value.ms >= 0 ? value.ms / kMsPerDay : -((-value.ms + kMsPerDay - 1) / kMsPerDay);
  int64_t ms_of_day = value.ms - days * kMsPerDay;
  date = static_cast<ISC_DATE>(days + kUnixEpochDay);
  time = static_cast<ISC_TIME>(ms_of_day * 10);
}

// memcpy reads and writes message fields at whatever offset the engine's metadata gives, with no
// alignment or aliasing assumptions.
template <class T>
T Load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
void Store(unsigned char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// Builds a column's text from raw bytes; fixed is set for CHAR columns, and only a column reported
// as UTF-8 skips ToValidUtf8.
std::string TextFromColumn(const unsigned char* data, size_t length, unsigned charset, bool fixed) {
  std::string text(reinterpret_cast<const char*>(data), length);
  if (fixed) {
    // CHAR columns come back padded to their width.
    size_t end = text.find_last_not_of(' ');
    // An all-blank value becomes empty rather than staying one space wide.
    text.resize(end == std::string::npos ? 0 : end + 1);
  }
  // Columns without a character set may hold the management system's cp1252 bytes.
  return charset == kCharsetUtf8 ? text : ToValidUtf8(text);
}

}  // namespace

// Scans once, copying the SQL to out; quoted texts, quoted names, line comments and block comments
// are copied whole, so a colon inside them is never taken for a parameter. Example: "WHERE id =
// :id AND s = ':x'" gives "WHERE id = ? AND s = ':x'" and names {"ID"}. A name used twice gets two
// markers and two entries.
std::string TranslateNamedParams(std::string_view sql, std::vector<std::string>& names) {
  std::string out;
  out.reserve(sql.size());
  names.clear();
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      size_t end = i + 1;
      while (end < sql.size()) {
        if (sql[end] == c) {
          // A doubled quote, as in 'it''s', is an escaped quote inside the literal, not its end.
          if (end + 1 < sql.size() && sql[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      // An unterminated literal runs to the end of the text; min keeps end within sql.
      end = std::min(end + 1, sql.size());
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      // A line comment runs up to, but not including, the newline, which the next pass copies as a
      // plain character.
      size_t end = sql.find('\n', i);
      end = end == std::string_view::npos ? sql.size() : end;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      // An unclosed block comment takes the rest of the text.
      end = end == std::string_view::npos ? sql.size() : end + 2;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == ':' && i + 1 < sql.size() && IsIdentifierStart(sql[i + 1])) {
      size_t end = i + 1;
      while (end < sql.size() && IsIdentifierChar(sql[end])) ++end;
      // Names are upper-cased, so :Id and :ID denote the same parameter.
      names.push_back(UpperAscii(std::string(sql.substr(i + 1, end - i - 1))));
      out += '?';
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Markers are read at once, so Bind can check names before any prepare; nothing reaches the engine
// until Execute or Plan.
Statement::Statement(Transaction& transaction, std::string sql, SqlParams style)
    : database_(transaction.Owner()), transaction_(&transaction), sql_(std::move(sql)), style_(style) {
  ReadMarkers();
  database_.Register(this);
}

Statement::~Statement() {
  Unprepare();
  database_.Unregister(this);
}

void Statement::SetSql(std::string sql, SqlParams style) {
  // The same text and style keep the prepared handle and the bound values; otherwise both are
  // dropped, since the new text may name other parameters.
  if (sql == sql_ && style == style_) return;
  Unprepare();
  sql_ = std::move(sql);
  style_ = style;
  values_.clear();
  ReadMarkers();
}

void Statement::ReadMarkers() {
  // In kNone style no markers are read, so the text goes to the engine unchanged and any Bind
  // throws.
  if (style_ == SqlParams::kNamed) {
    prepared_sql_ = TranslateNamedParams(sql_, markers_);
  } else {
    prepared_sql_ = sql_;
    markers_.clear();
  }
}

std::string Statement::SqlStart() const {
  constexpr size_t kShown = 60;
  std::string start;
  for (char c : sql_) {
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    // Runs of blanks collapse to one space and leading blanks are dropped; once 60 characters are
    // kept the text is cut and "..." added.
    if (space && (start.empty() || start.back() == ' ')) continue;
    start += space ? ' ' : c;
    if (start.size() == kShown) return start + "...";
  }
  return start;
}

// Checks names, not positions, so a name used twice in the SQL needs only one Bind.
void Statement::RequireAllBound() const {
  for (const std::string& marker : markers_) {
    const bool bound =
        std::any_of(values_.begin(), values_.end(), [&](const auto& slot) { return slot.first == marker; });
    if (!bound) throw std::logic_error("Parameter :" + marker + " was never bound in \"" + SqlStart() + "\"");
  }
}

void Statement::SetTransaction(Transaction& transaction) {
  // The prepared handle belongs to this connection, so only a transaction of the same connection
  // may take over; Close drops the cursor opened under the old transaction.
  if (&transaction.Owner() != &database_) throw DatabaseError("Transaction of another connection");
  Close();
  transaction_ = &transaction;
}

// Returns the stored value of a name, or adds a NULL one for a name the SQL has; values_ holds one
// entry per distinct name and is searched linearly.
ParamValue& Statement::Slot(std::string_view name) {
  std::string key = UpperAscii(std::string(name));
  for (auto& [slot_name, value] : values_)
    if (slot_name == key) return value;
  if (std::find(markers_.begin(), markers_.end(), key) == markers_.end())
    throw std::logic_error("Parameter :" + key + " is not in \"" + SqlStart() + "\"");
  return values_.emplace_back(std::move(key), ParamValue{}).second;
}

Statement& Statement::Bind(std::string_view name, std::string_view value) {
  auto& slot = Slot(name);
  slot.kind = ParamValue::Kind::kText;
  slot.text.assign(value);
  return *this;
}

Statement& Statement::Bind(std::string_view name, int64_t value) {
  auto& slot = Slot(name);
  slot.kind = ParamValue::Kind::kInteger;
  slot.integer = value;
  return *this;
}

Statement& Statement::Bind(std::string_view name, double value) {
  auto& slot = Slot(name);
  slot.kind = ParamValue::Kind::kDouble;
  slot.real = value;
  return *this;
}

Statement& Statement::Bind(std::string_view name, DateTime value) {
  auto& slot = Slot(name);
  slot.kind = ParamValue::Kind::kDateTime;
  slot.date_time = value;
  return *this;
}

Statement& Statement::BindDate(std::string_view name, DateTime value) {
  auto& slot = Slot(name);
  slot.kind = ParamValue::Kind::kDate;
  slot.date_time = value;
  return *this;
}

Statement& Statement::BindNull(std::string_view name) {
  Slot(name).kind = ParamValue::Kind::kNull;
  return *this;
}

bool Statement::HasParam(std::string_view name) const {
  return std::find(markers_.begin(), markers_.end(), UpperAscii(std::string(name))) != markers_.end();
}

// Afterwards every parameter counts as unbound again, so Execute throws until each is bound once
// more.
void Statement::ClearParams() { values_.clear(); }

void Statement::Fail(fb::Status& status) {
  database_.MarkSuspect();
  throw status.Error();
}

// Prepared at most once per text: while handle_ is set this returns at once, even after
// SetTransaction. Preparing starts the current transaction through Handle if it has not begun.
void Statement::Prepare() {
  if (handle_) return;
  fb::Status status;
  handle_ = database_.Handle()->prepare(&status, transaction_->Handle(), 0, prepared_sql_.c_str(), SQL_DIALECT_V6,
                                        Firebird::IStatement::PREPARE_PREFETCH_METADATA);
  if (status.Failed()) {
    // Cleared so that a later call prepares again instead of keeping a failed handle.
    handle_ = nullptr;
    Fail(status);
  }
  input_described_ = handle_->getInputMetadata(&status);
  output_ = handle_->getOutputMetadata(&status);
  if (status.Failed()) Fail(status);
  // The output buffer is sized once from the output message; every fetch and singleton execute
  // writes into it, and ReadRow reads from it.
  out_buffer_.assign(output_->getMessageLength(&status), 0);
  unsigned count = output_->getCount(&status);
  std::vector<std::string> names;
  // Column names are the output aliases, handed to row_ in column order.
  for (unsigned i = 0; i < count; ++i) names.emplace_back(output_->getAlias(&status, i));
  row_.SetColumns(std::move(names));
}

// Closes the cursor before freeing the statement it depends on; afterwards every pointer is null,
// so the next Prepare starts over.
void Statement::Unprepare() {
  Close();
  fb::Status status;
  if (input_described_) input_described_->release();
  if (output_) output_->release();
  input_described_ = output_ = nullptr;
  if (handle_) {
    handle_->free(&status);
    if (status.Failed()) handle_->release();
    handle_ = nullptr;
  }
}

// Builds the input message from the described input, with each type replaced by that of the bound
// value so the engine converts it to the parameter's real type. Position i takes the value bound
// to markers_[i]; a position past the markers, or a name without a slot, is sent as NULL. The
// caller releases the returned metadata, and buffer receives the message data.
Firebird::IMessageMetadata* Statement::BuildInputMetadata(std::vector<unsigned char>& buffer) {
  fb::Status status;
  unsigned count = input_described_->getCount(&status);
  Firebird::IMetadataBuilder* builder = input_described_->getBuilder(&status);
  if (status.Failed()) Fail(status);
  std::vector<const ParamValue*> values(count, nullptr);
  // Converted texts live here between the two loops, because the second loop copies them into the
  // buffer.
  std::vector<std::string> texts(count);
  static const ParamValue kNull;
  for (unsigned i = 0; i < count; ++i) {
    const std::string& name = i < markers_.size() ? markers_[i] : std::string();
    values[i] = &kNull;
    for (auto& [slot_name, value] : values_)
      if (slot_name == name) values[i] = &value;
    const ParamValue& value = *values[i];
    switch (value.kind) {
      case ParamValue::Kind::kNull:
        // Bit 1 makes a type nullable; every position is declared with it so its null indicator is
        // honoured.
        builder->setType(&status, i, input_described_->getType(&status, i) | 1);
        break;
      case ParamValue::Kind::kText: {
        // A parameter without a character set stores bytes as given: send it the management
        // system's cp1252 rather than UTF-8.
        bool no_charset = input_described_->getCharSet(&status, i) == kCharsetNone &&
                          input_described_->getType(&status, i) != (SQL_BLOB | 1) &&
                          (input_described_->getType(&status, i) & ~1) != SQL_BLOB;
        // Blob parameters, nullable or not, never take this path: they get the text as given,
        // declared UTF-8.
        texts[i] = no_charset ? Utf8ToCp1252(value.text) : value.text;
        builder->setType(&status, i, SQL_VARYING | 1);
        // The length is the byte count but never below 1, so an empty text still declares a
        // one-byte field, with 0 in its length prefix.
        builder->setLength(&status, i, static_cast<unsigned>(std::max<size_t>(texts[i].size(), 1)));
        builder->setCharSet(&status, i, no_charset ? kCharsetNone : kCharsetUtf8);
        builder->setScale(&status, i, 0);
        break;
      }
      case ParamValue::Kind::kInteger:
        builder->setType(&status, i, SQL_INT64 | 1);
        builder->setLength(&status, i, sizeof(ISC_INT64));
        builder->setScale(&status, i, 0);
        break;
      case ParamValue::Kind::kDouble:
        builder->setType(&status, i, SQL_DOUBLE | 1);
        builder->setLength(&status, i, sizeof(double));
        builder->setScale(&status, i, 0);
        break;
      case ParamValue::Kind::kDateTime:
        builder->setType(&status, i, SQL_TIMESTAMP | 1);
        builder->setLength(&status, i, sizeof(ISC_TIMESTAMP));
        builder->setScale(&status, i, 0);
        break;
      case ParamValue::Kind::kDate:
        builder->setType(&status, i, SQL_TYPE_DATE | 1);
        builder->setLength(&status, i, sizeof(ISC_DATE));
        builder->setScale(&status, i, 0);
        break;
    }
  }
  // Errors from any builder call show up here; the builder is released before the check, so it is
  // released on failure too.
  Firebird::IMessageMetadata* metadata = builder->getMetadata(&status);
  builder->release();
  if (status.Failed()) Fail(status);
  buffer.assign(metadata->getMessageLength(&status), 0);
  for (unsigned i = 0; i < count; ++i) {
    const ParamValue& value = *values[i];
    unsigned char* data = buffer.data() + metadata->getOffset(&status, i);
    // Indicator -1 marks NULL and 0 a value, set for every position.
    Store<short>(buffer.data() + metadata->getNullOffset(&status, i), value.kind == ParamValue::Kind::kNull ? -1 : 0);
    switch (value.kind) {
      case ParamValue::Kind::kNull:
        break;
      case ParamValue::Kind::kText:
        // A VARYING value is a 16-bit length followed by the bytes, which is why Execute refuses
        // texts over 65535 bytes.
        Store<uint16_t>(data, static_cast<uint16_t>(texts[i].size()));
        std::memcpy(data + 2, texts[i].data(), texts[i].size());
        break;
      case ParamValue::Kind::kInteger:
        Store<ISC_INT64>(data, value.integer);
        break;
      case ParamValue::Kind::kDouble:
        Store<double>(data, value.real);
        break;
      case ParamValue::Kind::kDateTime: {
        ISC_TIMESTAMP stamp;
        ToIsc(value.date_time, stamp.timestamp_date, stamp.timestamp_time);
        Store(data, stamp);
        break;
      }
      case ParamValue::Kind::kDate: {
        ISC_DATE date;
        ISC_TIME time;
        // Only the day part is stored: a value of 90000000 ms sends date 40588.
        ToIsc(value.date_time, date, time);
        Store(data, date);
        break;
      }
    }
  }
  return metadata;
}

// Each run first closes any previous cursor and checks that every name is bound, then prepares if
// needed.
void Statement::Execute() {
  Close();
  RequireAllBound();
  Prepare();
  // Checked before the message is built, since the length prefix holds at most 65535.
  for (auto& [name, value] : values_)
    if (value.kind == ParamValue::Kind::kText && value.text.size() > 65535)
      throw DatabaseError("Parameter " + name + " is longer than 65535 bytes");
  fb::Status status;
  std::vector<unsigned char> inBuffer;
  Firebird::IMessageMetadata* input = BuildInputMetadata(inBuffer);
  unsigned type = handle_->getType(&status);
  Firebird::ITransaction* transaction = transaction_->Handle();
  // The statement type picks the path; a non-SELECT with outputs has its one row written into
  // out_buffer_ for the next Fetch.
  if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
    cursor_ = handle_->openCursor(&status, transaction, input, inBuffer.data(), output_, 0);
    if (status.Failed()) cursor_ = nullptr;
  } else {
    bool has_output = output_->getCount(&status) > 0;
    handle_->execute(&status, transaction, input, inBuffer.data(), has_output ? output_ : nullptr,
                     has_output ? out_buffer_.data() : nullptr);
    has_singleton_row_ = has_output && !status.Failed();
  }
  // The input metadata is released before any failure is thrown, so it is dropped on both paths.
  input->release();
  if (status.Failed()) Fail(status);
}

bool Statement::Fetch() {
  // A row already waiting in out_buffer_, from a singleton execute or from ExecuteLookup, is given
  // first and only once.
  if (has_singleton_row_) {
    has_singleton_row_ = false;
    ReadRow();
    return true;
  }
  if (!cursor_) return false;
  fb::Status status;
  int result = cursor_->fetchNext(&status, out_buffer_.data());
  if (status.Failed()) {
    Close();
    Fail(status);
  }
  // Any result but RESULT_OK ends the rows; closing the cursor makes a further Fetch return false
  // at once.
  if (result != Firebird::IStatus::RESULT_OK) {
    Close();
    return false;
  }
  ReadRow();
  return true;
}

bool Statement::ExecuteAndFetchFirst() {
  Execute();
  bool found = Fetch();
  Close();
  return found;
}

// Only errors for which ValueDoesNotFit holds become false; every other error propagates.
bool Statement::FindFirst() {
  try {
    return ExecuteAndFetchFirst();
  } catch (const DatabaseError& failure) {
    if (!failure.ValueDoesNotFit()) throw;
    Close();
    return false;
  }
}

bool Statement::ExecuteLookup() {
  try {
    Execute();
    // Through a server, a bound value the engine cannot convert is reported with the first row, not by the
    // execution: that row is fetched here, and the next Fetch gives it.
    if (cursor_) {
      fb::Status status;
      // The first row lands in out_buffer_; has_singleton_row_ makes the next Fetch return it
      // through ReadRow, and later Fetches go on with fetchNext on the still-open cursor.
      const int result = cursor_->fetchNext(&status, out_buffer_.data());
      if (status.Failed()) {
        Close();
        Fail(status);
      }
      if (result == Firebird::IStatus::RESULT_OK)
        has_singleton_row_ = true;
      else
        Close();
    }
    return true;
  } catch (const DatabaseError& failure) {
    if (!failure.ValueDoesNotFit()) throw;
    Close();
    return false;
  }
}

std::string Statement::Plan() {
  Prepare();
  fb::Status status;
  const char* plan = handle_->getPlan(&status, false);
  if (status.Failed()) Fail(status);
  // A statement without a plan gives an empty string.
  return plan == nullptr ? std::string() : Trim(plan);
}

void Statement::Close() {
  has_singleton_row_ = false;
  if (!cursor_) return;
  fb::Status status;
  cursor_->close(&status);
  if (status.Failed()) cursor_->release();
  cursor_ = nullptr;
}

// 0 when the statement was never prepared or the engine cannot give the count.
int64_t Statement::RowsAffected() {
  if (!handle_) return 0;
  fb::Status status;
  ISC_UINT64 count = handle_->getAffectedRecords(&status);
  return status.Failed() ? 0 : static_cast<int64_t>(count);
}

// Copies every output column of out_buffer_ into row_, resetting each field first so a NULL column
// leaves it empty.
void Statement::ReadRow() {
  fb::Status status;
  unsigned count = output_->getCount(&status);
  for (unsigned i = 0; i < count; ++i) {
    FieldValue& field = row_.values_[i];
    field = FieldValue{};
    const unsigned char* base = out_buffer_.data();
    if (Load<short>(base + output_->getNullOffset(&status, i)) != 0) continue;
    const unsigned char* data = base + output_->getOffset(&status, i);
    // Clearing bit 1 drops the nullable flag, leaving the base type to switch on.
    unsigned type = output_->getType(&status, i) & ~1u;
    int scale = output_->getScale(&status, i);
    unsigned charset = output_->getCharSet(&status, i);
    auto set_number = [&](int64_t value) {
      // A negative scale marks a NUMERIC or DECIMAL: integer 12345 with scale -2 stands for
      // 123.45.
      field.kind = scale < 0 ? FieldValue::Kind::kScaled : FieldValue::Kind::kInteger;
      field.integer = value;
      field.scale = scale;
    };
    switch (type) {
      case SQL_TEXT:
        field.kind = FieldValue::Kind::kText;
        // CHAR in the OCTETS set is binary, so its trailing spaces are kept.
        field.text = TextFromColumn(data, output_->getLength(&status, i), charset, charset != kCharsetOctets);
        break;
      case SQL_VARYING:
        field.kind = FieldValue::Kind::kText;
        // VARYING data is a 16-bit length followed by the bytes.
        field.text = TextFromColumn(data + 2, Load<uint16_t>(data), charset, false);
        break;
      case SQL_SHORT:
        set_number(Load<int16_t>(data));
        break;
      case SQL_LONG:
        set_number(Load<int32_t>(data));
        break;
      case SQL_INT64:
        set_number(Load<int64_t>(data));
        break;
      case SQL_FLOAT:
        field.kind = FieldValue::Kind::kFloat;
        field.real = Load<float>(data);
        break;
      case SQL_DOUBLE:
      case SQL_D_FLOAT:
        field.kind = FieldValue::Kind::kFloat;
        field.real = Load<double>(data);
        break;
      case SQL_TIMESTAMP: {
        auto stamp = Load<ISC_TIMESTAMP>(data);
        field.kind = FieldValue::Kind::kDateTime;
        field.date_time = FromIsc(stamp.timestamp_date, stamp.timestamp_time);
        break;
      }
      case SQL_TYPE_DATE:
        field.kind = FieldValue::Kind::kDate;
        field.date_time = FromIsc(Load<ISC_DATE>(data), 0);
        break;
      case SQL_TYPE_TIME:
        field.kind = FieldValue::Kind::kTime;
        // Time of day only: ten-thousandths of a second divided down to milliseconds.
        field.date_time = DateTime{static_cast<int64_t>(Load<ISC_TIME>(data)) / 10};
        break;
      case SQL_BOOLEAN:
        field.kind = FieldValue::Kind::kBoolean;
        field.integer = *data ? 1 : 0;
        break;
      case SQL_BLOB: {
        ISC_QUAD id = Load<ISC_QUAD>(data);
        // Blobs are read whole in 32768-byte pieces; RESULT_SEGMENT means a segment was larger
        // than the chunk and more of it follows, and any other result ends the loop.
        Firebird::IBlob* blob = database_.Handle()->openBlob(&status, transaction_->Handle(), &id, 0, nullptr);
        if (status.Failed()) Fail(status);
        std::string bytes;
        char chunk[32768];
        for (;;) {
          unsigned got = 0;
          int result = blob->getSegment(&status, sizeof chunk, chunk, &got);
          if (result == Firebird::IStatus::RESULT_OK || result == Firebird::IStatus::RESULT_SEGMENT)
            bytes.append(chunk, got);
          else
            break;
        }
        bool failed = status.Failed();
        if (failed) {
          auto error = status.Error();
          blob->release();
          database_.MarkSuspect();
          throw error;
        }
        blob->close(&status);
        field.kind = FieldValue::Kind::kText;
        // Subtype 1 is a text blob and goes through the character set handling; any other subtype
        // is returned as raw bytes.
        bool text_blob = output_->getSubType(&status, i) == 1;
        field.text = text_blob ? TextFromColumn(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                                charset, false)
                               : std::move(bytes);
        break;
      }
      default:
        break;  // arrays and unknown kinds read as NULL
    }
  }
}

}  // namespace varnek::db
