#pragma once
// The client's interfaces that the layer's public classes hold pointers to. The client's own header (its generated
// part alone is some 16,000 lines) is included only by the layer's own units, so that a change of a statement's
// binding does not make every route family parse it again.
namespace Firebird {
class IAttachment;
class IMessageMetadata;
class IResultSet;
class IStatement;
class ITransaction;
}  // namespace Firebird
