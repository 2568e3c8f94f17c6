/*
 * Turns the API document into one HTML page that needs nothing from outside. ApiDocsPage walks
 * every path and method and adds an index link and a section for each operation. OperationSection
 * builds each section from RequestPart, AnswerPart and TryForm; RequestPart also reports the
 * request media, so the section's data attributes and its form agree on it. Schemas become tables
 * through KeyTable and AddRows, which flatten nested objects into dotted keys, and KindText names
 * each kind. The embedded script reads a section's data attributes to send its form with fetch.
 */
#include "host/ApiDocsPage.h"

#include <fmt/format.h>

#include "common/TextUtils.h"
#include "host/ApiDocument.h"

namespace varnek::host {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kStyle = R"(
body { font-family: sans-serif; margin: 0 2em 4em; color: #222; }
nav { columns: 3; font-size: 0.9em; }
nav a { display: block; text-decoration: none; }
section { border-top: 1px solid #ccc; margin-top: 2em; }
.method { background: #246; color: #fff; padding: 0 0.4em; border-radius: 3px; font-size: 0.9em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.6em; text-align: left; font-family: monospace; }
textarea { width: 100%; max-width: 60em; height: 8em; font-family: monospace; }
pre.answer { background: #f4f4f4; padding: 0.5em; max-width: 60em; overflow: auto; }
)";

// Sends a route's form with fetch() and shows the answer; "#try=<id>&body=<JSON>" does it for one route on load.
constexpr const char* kScript = R"(
async function tryOperation(section) {
  const out = section.querySelector('pre.answer');
  const text = section.querySelector('textarea');
  const options = {method: section.dataset.method, headers: {'Accept': '*/*'}};
  if (section.dataset.media === 'application/json') {
    options.headers['Content-Type'] = 'application/json';
    options.body = text.value;
  } else if (section.dataset.media === 'multipart/form-data') {
    const form = new FormData();
    form.append('request', new Blob([text.value], {type: 'application/json'}), 'request.json');
    const file = section.querySelector('input[type=file]').files[0];
    if (file) form.append('file', file, file.name);
    options.body = form;
  }
  out.textContent = '...';
  delete out.dataset.status;
  try {
    const reply = await fetch(section.dataset.path, options);
    const body = await reply.text();
    let shown = body;
    try { shown = JSON.stringify(JSON.parse(body), null, 2); } catch (notJson) {}
    out.textContent = 'HTTP ' + reply.status + '\n' + shown;
    out.dataset.status = reply.status;
  } catch (failure) {
    out.textContent = String(failure);
  }
}
document.querySelectorAll('form.try').forEach(form => form.addEventListener('submit', event => {
  event.preventDefault();
  tryOperation(form.closest('section'));
}));
const asked = new URLSearchParams(location.hash.slice(1));
const chosen = asked.has('try') && document.getElementById(asked.get('try'));
if (chosen) {
  if (asked.has('body')) chosen.querySelector('textarea').value = asked.get('body');
  chosen.scrollIntoView();
  tryOperation(chosen);
}
)";

// Names a schema's kind in words, checking anyOf first, then $ref, then type. Only the first anyOf
// alternative is named, with " or null" after it. A type array is joined with " or ", so
// ["string","null"] gives "string or null". A format is appended in parentheses. Only a text of
// exactly "array" that has items becomes "array of <kind of items>", so an array with a format is
// not expanded.
std::string KindText(const Json& schema) {
  if (schema.contains("anyOf")) return KindText(schema["anyOf"].front()) + " or null";
  if (schema.contains("$ref")) return "see " + schema["$ref"].get<std::string>();
  if (!schema.contains("type")) return "any";
  const Json& type = schema["type"];
  std::string text;
  if (type.is_array()) {
    for (const Json& one : type) text += (text.empty() ? "" : " or ") + one.get<std::string>();
  } else {
    text = type.get<std::string>();
  }
  if (schema.contains("format")) text += " (" + schema["format"].get<std::string>() + ")";
  if (text == "array" && schema.contains("items")) text = "array of " + KindText(schema["items"]);
  // The content media type follows after a comma, as for the request part of a form: "string,
  // application/json".
  if (schema.contains("contentMediaType")) text += ", " + schema["contentMediaType"].get<std::string>();
  return text;
}

// The object a property holds, directly, as the items of a list or as an optional value; null for other kinds.
const Json* NestedObject(const Json& schema) {
  // Follows the first anyOf alternative and array items down to the object they hold, so a
  // nullable list of objects still yields the item object.
  if (schema.contains("anyOf")) return NestedObject(schema["anyOf"].front());
  // value() gives null when there is no type, and null never equals "array".
  if (schema.value("type", Json()) == "array" && schema.contains("items")) return NestedObject(schema["items"]);
  if (schema.contains("properties")) return &schema;
  return nullptr;
}

// Appends one row per property, then recurses into any object the property holds, with the
// property's name as the prefix: a list gives "items[].name" and an object gives "owner.name".
// Only a property whose own type is array gets the [] mark, so a nullable list under anyOf is
// prefixed with a plain dot.
void AddRows(const Json& object, const std::string& prefix, std::string& rows) {
  for (const auto& [key, property] : object["properties"].items()) {
    const std::string name = prefix + key;
    rows += fmt::format("<tr><td>{}</td><td>{}</td></tr>\n", HtmlEscaped(name), HtmlEscaped(KindText(property)));
    if (const Json* nested = NestedObject(property)) {
      const bool list = property.value("type", Json()) == "array";
      AddRows(*nested, name + (list ? "[]." : "."), rows);
    }
  }
}

// A schema without properties, such as a string or a list, is shown as one paragraph naming its
// kind. An object with an empty property set adds no rows and so gets the empty-object note.
std::string KeyTable(const Json& schema) {
  if (!schema.contains("properties")) return fmt::format("<p>{}</p>\n", HtmlEscaped(KindText(schema)));
  std::string rows;
  AddRows(schema, "", rows);
  if (rows.empty()) return "<p>An empty object.</p>\n";
  return "<table><tr><th>Key</th><th>Kind</th></tr>\n" + rows + "</table>\n";
}

// Sets `media` to the first media type of the request body. With no body it leaves `media` empty,
// so the section's data-media is empty and the script sends no body. For a form, the form's own
// keys are listed first, then the table of the JSON request part that JsonRequestSchema finds.
std::string RequestPart(const Json& operation, std::string& media) {
  if (!operation.contains("requestBody")) return "<h3>Request</h3>\n<p>No body.</p>\n";
  const Json& contents = operation["requestBody"]["content"];
  media = contents.begin().key();
  const Json& content = contents.begin().value();
  std::string html = fmt::format("<h3>Request ({})</h3>\n", HtmlEscaped(media));
  if (media == kMediaForm) html += KeyTable(content["schema"]) + "<p>The request part:</p>\n";
  return html + KeyTable(JsonRequestSchema(operation));
}

// Describes the 200 answer by its first media type. It shows a key table only when that content
// has a schema; a route's own text or file answer has none. It then lists every other status with
// its description, in document order.
std::string AnswerPart(const Json& operation) {
  const Json& success = operation["responses"]["200"];
  const std::string media = success["content"].begin().key();
  const Json& content = success["content"].begin().value();
  std::string html = fmt::format("<h3>Answer ({})</h3>\n<p>{}</p>\n", HtmlEscaped(media),
                                 HtmlEscaped(success["description"].get<std::string>()));
  if (content.contains("schema")) html += KeyTable(content["schema"]);
  html += "<h3>Other statuses</h3>\n<ul>\n";
  for (const auto& [status, response] : operation["responses"].items())
    if (status != "200")
      html += fmt::format("<li><b>{}</b> {}</li>\n", status, HtmlEscaped(response["description"].get<std::string>()));
  return html + "</ul>\n";
}

// A textarea is always written, hidden when the route reads no JSON, so the script and a #try
// address always find one. It starts with ExampleOf's example of the request schema, indented by
// two and escaped so the JSON stays as text.
std::string TryForm(const Json& operation, const std::string& media) {
  const Json& schema = JsonRequestSchema(operation);
  std::string html = "<form class=\"try\">\n";
  if (!schema.is_null())
    html += fmt::format("<textarea spellcheck=\"false\">{}</textarea>\n", HtmlEscaped(ExampleOf(schema).dump(2)));
  else
    html += "<textarea hidden></textarea>\n";
  // A form route also gets a file picker; the script appends its first chosen file after the
  // request part.
  if (media == kMediaForm) html += "<input type=\"file\">\n";
  return html + "<button type=\"submit\">Try it</button>\n<pre class=\"answer\"></pre>\n</form>\n";
}

// The id, such as "post:/user/login", is the section's anchor and the target of both the index
// link and #try. The request part is built before the format call because it yields the media that
// the attributes and the form both use.
std::string OperationSection(const std::string& id, const std::string& method, const std::string& path,
                             const Json& operation) {
  std::string media;
  const std::string request = RequestPart(operation, media);
  return fmt::format(
      "<section id=\"{0}\" data-method=\"{1}\" data-path=\"{2}\" data-media=\"{3}\">\n"
      "<h2><span class=\"method\">{1}</span> {2}</h2>\n<p>Failures: {4}</p>\n{5}{6}{7}</section>\n",
      HtmlEscaped(id), HtmlEscaped(method), HtmlEscaped(path), HtmlEscaped(media),
      HtmlEscaped(operation["x-failure-channel"].get<std::string>()), request, AnswerPart(operation),
      TryForm(operation, media));
}

}  // namespace

// Paths and methods come out in the ordered document's insertion order, so the page follows the
// order in which routes were first registered. The method is shown in upper case, but the id keeps
// the lower-case key that #try=post:... uses.
std::string ApiDocsPage(const Json& document) {
  const std::string title = document["info"]["title"].get<std::string>() + " API";
  std::string index;
  std::string sections;
  for (const auto& [path, methods] : document["paths"].items()) {
    for (const auto& [method, operation] : methods.items()) {
      const std::string id = method + ":" + path;
      const std::string shown_method = UpperAscii(method);
      index += fmt::format("<a href=\"#{}\">{} {}</a>\n", HtmlEscaped(id), shown_method, HtmlEscaped(path));
      sections += OperationSection(id, shown_method, path, operation);
    }
  }
  // The title, the description and every text taken from the document are escaped. The fixed style
  // and script go in as they are.
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>{0}</title><style>{1}</style></head>\n"
      "<body>\n<h1>{0}</h1>\n<p>{2}</p>\n<p>The document: <a href=\"/openapi.json\">/openapi.json</a></p>\n"
      "<nav>\n{3}</nav>\n{4}<script>{5}</script>\n</body></html>\n",
      HtmlEscaped(title), kStyle, HtmlEscaped(document["info"]["description"].get<std::string>()), index, sections,
      kScript);
}

}  // namespace varnek::host
