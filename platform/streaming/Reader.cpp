/*
 * Reads a binary component stream into an existing root: after the signature comes the root's
 * header and properties, then its children depth first, each created through the registered
 * class's Create with the root as owner. TStreamCursor does the bounds-checked reading of lengths,
 * integers and strings; ReadValue turns each value into a TPropValue, and CheckKind matches it to
 * the property's kind. Component references are gathered while reading and set only at the end;
 * after that, Loaded runs on every created component and on the root. Any failure raises
 * EReadError with a byte offset, and the entry point then frees what was created and restores the
 * root's name.
 */
#include "Reader.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "ClassRegistry.h"
#include "ValueType.h"

namespace {

// Every read error carries the offset at which the offending part began, as in "Unknown class "X"
// at offset 12".
[[noreturn]] void Fail(std::size_t offset, const std::string& what) {
  throw EReadError(what + " at offset " + std::to_string(offset));
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Bounds-checked reading of the stream's primitive parts. Every failure
// names the part that was being read and where it began.
class TStreamCursor {
 public:
  explicit TStreamCursor(std::string_view data) : FData(data) {}

  std::size_t Position() const { return FPos; }
  bool AtEnd() const { return FPos >= FData.size(); }

  std::uint8_t PeekByte(const char* what) const {
    if (AtEnd()) {
      Fail(FPos, std::string("Unexpected end of stream reading ") + what);
    }
    return static_cast<std::uint8_t>(FData[FPos]);
  }

  std::uint8_t ReadByte(const char* what) {
    std::uint8_t value = PeekByte(what);
    ++FPos;
    return value;
  }

  std::string_view ReadBytes(std::size_t count, const char* what) {
    // The count is compared against the bytes left, so FPos plus count cannot overflow, and FPos
    // never passes the end.
    if (count > FData.size() - FPos) {
      Fail(FPos, std::string("Unexpected end of stream reading ") + what);
    }
    std::string_view bytes = FData.substr(FPos, count);
    FPos += count;
    return bytes;
  }

  // A little-endian unsigned integer of Size bytes.
  std::uint64_t ReadUnsigned(std::size_t size, const char* what) {
    std::string_view bytes = ReadBytes(size, what);
    std::uint64_t value = 0;
    // Bytes are folded from the last to the first, so the two bytes 34 12 give 0x1234.
    for (std::size_t i = size; i-- > 0;) {
      value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    }
    return value;
  }

  // A 32-bit length followed by that many bytes (times UnitSize); a length
  // that reaches past the end is reported as such, at the length itself.
  std::string_view ReadCounted(const char* what, std::size_t unitSize = 1) {
    std::size_t at = FPos;
    std::uint64_t count = ReadUnsigned(4, what);
    // This is checked before ReadBytes so that the error names the length's own offset; with
    // UnitSize 2, a count of 3 needs 6 bytes. The count is at most 2^32-1, so the product fits in
    // 64 bits.
    if (count * unitSize > FData.size() - FPos) {
      Fail(at, std::string("Length ") + std::to_string(count) + " of " + what +
                   " runs past the end of the stream");
    }
    return ReadBytes(static_cast<std::size_t>(count * unitSize), what);
  }

  std::string ReadShortString(const char* what) {
    std::size_t at = FPos;
    // The length is a single byte, so a short string holds at most 255 bytes.
    std::size_t length = ReadByte(what);
    if (length > FData.size() - FPos) {
      Fail(at, std::string("Length ") + std::to_string(length) + " of " + what +
                   " runs past the end of the stream");
    }
    return std::string(ReadBytes(length, what));
  }

 private:
  std::string_view FData;
  std::size_t FPos = 0;
};

// A value as the stream holds it, before it meets a property.
struct TStreamValue {
  TValueType Type = TValueType::vaNull;
  std::size_t Offset = 0;
  TPropValue Value;
  // Marks vaNil, which reads as an Enumeration kind but fits only component properties.
  bool IsNil = false;
};

// These are names for error messages; the integer variants share one name, and so do the string
// variants.
const char* ValueTypeName(TValueType type) {
  switch (type) {
    case TValueType::vaNull:
      return "end marker";
    case TValueType::vaList:
      return "list";
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
      return "integer";
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUString:
    case TValueType::vaUTF8String:
      return "string";
    case TValueType::vaIdent:
      return "identifier";
    case TValueType::vaFalse:
    case TValueType::vaTrue:
      return "boolean";
    case TValueType::vaBinary:
      return "binary data";
    case TValueType::vaSet:
      return "set";
    case TValueType::vaNil:
      return "nil";
    default:
      return "unsupported value";
  }
}

bool IsStringType(TValueType type) {
  return type == TValueType::vaString || type == TValueType::vaLString ||
         type == TValueType::vaWString || type == TValueType::vaUString ||
         type == TValueType::vaUTF8String;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  // Example: U+00E9 takes the second branch and gives the bytes C3 A9.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 little-endian code units to UTF-8; an unpaired surrogate becomes
// U+FFFD, as the run time's conversion does.
std::string Utf16ToUtf8(std::string_view units) {
  std::string out;
  auto unit = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(units[2 * i]) |
                                      (static_cast<std::uint8_t>(units[2 * i + 1]) << 8));
  };
  std::size_t count = units.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t code = unit(i);
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

// A component property whose target is named in the stream. It is set only after the whole stream
// is read, so a name may refer to a component written later.
struct TDeferredReference {
  TComponent* Instance;
  const TPropInfo* Property;
  std::string Target;
  std::size_t Offset;
};

// One read of one stream into one root. Keeps what it created so that a
// failure can free it again.
class TComponentReader {
 public:
  TComponentReader(std::string_view data, TComponent& root) : FCursor(data), FRoot(root) {}

  // Order matters here: references are resolved once all components exist, and Loaded runs only
  // after every property and reference is set, on created children in creation order and on the
  // root last.
  void Read() {
    std::size_t at = FCursor.Position();
    std::string_view signature = FCursor.ReadBytes(4, "the stream signature");
    if (signature != kStreamSignature) {
      Fail(at, "Invalid stream signature (expected \"TPF0\")");
    }
    ReadRoot();
    ResolveReferences();
    for (TComponent* component : FCreated) {
      CallLoaded(*component);
    }
    CallLoaded(FRoot);
  }

  // Frees the components of this read, the last created first.
  void FreeCreated() {
    while (!FCreated.empty()) {
      TComponent* component = FCreated.back();
      FCreated.pop_back();
      TComponentDeleter()(component);
    }
  }

 private:
  // The offsets of the class and the name are kept so that errors can point at the part that
  // failed.
  struct THeader {
    std::uint8_t Flags = 0;
    std::string ClassName;
    std::string Name;
    std::size_t ClassOffset = 0;
    std::size_t NameOffset = 0;
  };

  THeader ReadHeader() {
    THeader header;
    // A leading byte with all mask bits set is the optional filer-flags byte; only its low four
    // bits are kept.
    if ((FCursor.PeekByte("a component") & kFilerFlagsMask) == kFilerFlagsMask) {
      header.Flags = FCursor.ReadByte("the filer flags") & 0x0F;
      if ((header.Flags & ffChildPos) != 0) {
        // The child position is checked to be an integer and then dropped; it does not change
        // where the child goes.
        TStreamValue position = ReadValue();
        if (position.Value.Kind != TPropKind::Integer) {
          Fail(position.Offset,
               std::string("Child position must be an integer, the stream holds ") +
                   ValueTypeName(position.Type));
        }
      }
    }
    header.ClassOffset = FCursor.Position();
    header.ClassName = FCursor.ReadShortString("a class name");
    header.NameOffset = FCursor.Position();
    header.Name = FCursor.ReadShortString("a component name");
    return header;
  }

  void ReadRoot() {
    THeader header = ReadHeader();
    // The root is never created here: the stream's root class must match the instance passed in.
    if (!SameText(header.ClassName, FRoot.ClassName())) {
      Fail(header.ClassOffset, "Root class " + Quoted(header.ClassName) + " does not match " +
                                   Quoted(FRoot.ClassName()));
    }
    // The root's name is set before its properties are read; the entry point puts the old name
    // back if anything later fails.
    FRoot.SetName(header.Name);
    ReadProperties(FRoot);
    ReadChildren(FRoot, 1);
  }

  void ReadChildren(TComponent& parent, int depth) {
    // A zero byte ends the child list, just as it ends the property list in ReadProperties.
    while (FCursor.PeekByte("a child component or the end of the child list") != 0) {
      ReadChild(parent, depth);
    }
    FCursor.ReadByte("the end of the child list");
  }

  void ReadChild(TComponent& parent, int depth) {
    std::size_t at = FCursor.Position();
    // Direct children of the root are depth 1. Going one past kMaxNesting fails before the header
    // is read, which bounds the recursion.
    if (depth > kMaxNesting) {
      Fail(at, "Components nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    THeader header = ReadHeader();
    if ((header.Flags & (ffInherited | ffInline)) != 0) {
      Fail(at, "Inherited or inline component " + Quoted(header.Name) + " is not supported");
    }
    const TClassInfo* info = FindClass(header.ClassName);
    if (info == nullptr) {
      Fail(header.ClassOffset, "Unknown class " + Quoted(header.ClassName));
    }
    if (!info->Create) {
      Fail(header.ClassOffset, "Class " + Quoted(header.ClassName) + " cannot be created by name");
    }
    // The name is checked with the root's FindComponent, and every child is created with the root
    // as owner.
    if (FRoot.FindComponent(header.Name) != nullptr) {
      Fail(header.NameOffset, "Duplicate component name " + Quoted(header.Name));
    }
    TComponent* child = nullptr;
    Guarded(header.ClassOffset,
            "Creating " + Quoted(header.Name) + " of class " + Quoted(header.ClassName), [&] {
              // The owner is always the root, whatever the nesting; the stream's parent is only
              // passed to SetParentComponent.
              child = info->Create(&FRoot);
              if (child == nullptr) {
                throw Exception("no instance");
              }
              // The child is recorded straight after creation, so a failure in SetName, the field
              // or the parent still frees it.
              FCreated.push_back(child);
              child->SetName(header.Name);
              // When the root's class publishes a field with the child's name, that field is
              // pointed at the child.
              if (const TFieldInfo* field = FRoot.ClassInfo().FindField(header.Name)) {
                field->Set(FRoot, *child);
              }
              child->SetParentComponent(&parent);
            });
    ReadProperties(*child);
    ReadChildren(*child, depth + 1);
  }

  // Turns a failure on the component side (a setter, a factory, a field,
  // Loaded) into a read error at the offset of the part that caused it.
  template <class F>
  void Guarded(std::size_t offset, const std::string& context, F&& action) {
    try {
      action();
    } catch (const EReadError&) {
      throw;
    } catch (const std::exception& error) {
      // Only std::exception types are translated; anything else passes unchanged to the entry
      // point's cleanup.
      Fail(offset, context + ": " + error.what());
    }
  }

  void ReadProperties(TComponent& instance) {
    while (FCursor.PeekByte("a property name or the end of the property list") != 0) {
      ReadProperty(instance);
    }
    FCursor.ReadByte("the end of the property list");
  }

  std::string Describe(const TComponent& instance) const {
    return Quoted(instance.Name()) + " (" + instance.ClassName() + ")";
  }

  void ReadProperty(TComponent& instance) {
    std::size_t nameOffset = FCursor.Position();
    std::string name = FCursor.ReadShortString("a property name");
    const TPropInfo* property = instance.ClassInfo().FindProperty(name);
    // An unknown property name fails rather than being skipped.
    if (property == nullptr) {
      Fail(nameOffset, "Unknown property " + Quoted(name) + " of " + Describe(instance));
    }
    TStreamValue value = ReadValue();
    CheckKind(instance, *property, value);
    // A named component reference waits for ResolveReferences; a nil reference skips the deferral
    // and is set at once.
    if (property->Kind == TPropKind::Component && !value.IsNil) {
      FDeferred.push_back({&instance, property, value.Value.Text, value.Offset});
      return;
    }
    if (property->Kind == TPropKind::Method) {
      // Handlers are looked up in the root's class and bound to the root, whichever component
      // holds the property.
      const TMethodInfo* method = FRoot.ClassInfo().FindMethod(value.Value.Text);
      if (method == nullptr) {
        Fail(value.Offset, "Unknown method " + Quoted(value.Value.Text) + " for " +
                               Quoted(property->Name) + " of " + Describe(instance));
      }
      Guarded(value.Offset, "Binding " + Quoted(value.Value.Text),
              [&] { value.Value.Method = method->Bind(FRoot); });
    }
    SetValue(instance, *property, value.Value, value.Offset);
  }

  void SetValue(TComponent& instance, const TPropInfo& property, const TPropValue& value,
                std::size_t offset) {
    Guarded(offset, "Property " + Quoted(property.Name) + " of " + Describe(instance),
            [&] { property.Set(instance, value); });
  }

  void CheckKind(const TComponent& instance, const TPropInfo& property, TStreamValue& value) {
    TPropKind read = value.Value.Kind;
    // Example: an identifier fits an Enumeration, Component or Method property, and nil fits only
    // a Component property; any other value fits only a property of its own kind.
    bool fits = read == property.Kind;
    if (value.IsNil) {
      fits = property.Kind == TPropKind::Component;
    } else if (read == TPropKind::Enumeration) {
      // An identifier names an enumeration value, a component or a handler.
      fits = property.Kind == TPropKind::Enumeration || property.Kind == TPropKind::Component ||
             property.Kind == TPropKind::Method;
    }
    if (!fits) {
      Fail(value.Offset, "Property " + Quoted(property.Name) + " of " + Describe(instance) +
                             " needs " + PropKindName(property.Kind) + ", the stream holds " +
                             ValueTypeName(value.Type));
    }
    // The setter then sees the property's kind, for example Method rather than the Enumeration an
    // identifier reads as.
    value.Value.Kind = property.Kind;
  }

  TStreamValue ReadValue() {
    TStreamValue result;
    result.Offset = FCursor.Position();
    std::uint8_t code = FCursor.ReadByte("a value");
    result.Type = static_cast<TValueType>(code);
    TPropValue& value = result.Value;
    switch (result.Type) {
      case TValueType::vaInt8:
        // Each integer is read unsigned and cast to its signed width, so FF FF as vaInt16 gives
        // -1.
        value.Integer = static_cast<std::int8_t>(FCursor.ReadUnsigned(1, "an 8-bit integer"));
        break;
      case TValueType::vaInt16:
        value.Integer = static_cast<std::int16_t>(FCursor.ReadUnsigned(2, "a 16-bit integer"));
        break;
      case TValueType::vaInt32:
        value.Integer = static_cast<std::int32_t>(FCursor.ReadUnsigned(4, "a 32-bit integer"));
        break;
      case TValueType::vaInt64:
        value.Integer = static_cast<std::int64_t>(FCursor.ReadUnsigned(8, "a 64-bit integer"));
        break;
      case TValueType::vaFalse:
      case TValueType::vaTrue:
        value.Kind = TPropKind::Boolean;
        value.Boolean = result.Type == TValueType::vaTrue;
        break;
      case TValueType::vaString:
      case TValueType::vaLString:
      case TValueType::vaUTF8String:
      case TValueType::vaWString:
      case TValueType::vaUString:
        value.Kind = TPropKind::String;
        value.Text = ReadStringBody(result.Type);
        break;
      case TValueType::vaIdent:
        value.Kind = TPropKind::Enumeration;
        value.Text = FCursor.ReadShortString("an identifier");
        break;
      case TValueType::vaNil:
        value.Kind = TPropKind::Enumeration;
        result.IsNil = true;
        break;
      case TValueType::vaBinary:
        value.Kind = TPropKind::Binary;
        value.Text = std::string(FCursor.ReadCounted("binary data"));
        break;
      case TValueType::vaSet:
        value.Kind = TPropKind::Set;
        // Set members are short strings read up to an empty one, which ends the set and is not
        // stored.
        for (;;) {
          std::string member = FCursor.ReadShortString("a set member");
          if (member.empty()) {
            break;
          }
          value.Items.push_back(std::move(member));
        }
        break;
      case TValueType::vaList:
        value.Kind = TPropKind::Strings;
        ReadStringList(value.Items);
        break;
      case TValueType::vaNull:
        // Fail never returns, so no case falls through to the next.
        Fail(result.Offset, "End marker where a value belongs");
      case TValueType::vaExtended:
      case TValueType::vaCollection:
      case TValueType::vaSingle:
      case TValueType::vaCurrency:
      case TValueType::vaDate:
      case TValueType::vaQWord:
        Fail(result.Offset, "Unsupported value kind " + std::to_string(code) + " (" +
                                ValueTypeName(result.Type) + ")");
      default:
        Fail(result.Offset, "Invalid value kind " + std::to_string(code));
    }
    return result;
  }

  std::string ReadStringBody(TValueType type) {
    switch (type) {
      case TValueType::vaString:
        return FCursor.ReadShortString("a string");
      case TValueType::vaWString:
      case TValueType::vaUString:
        // The count is in 2-byte units, so a count of 3 reads 6 bytes.
        return Utf16ToUtf8(FCursor.ReadCounted("a wide string", 2));
      default:
        // vaLString and vaUTF8String are taken as bytes, without conversion.
        return std::string(FCursor.ReadCounted("a long string"));
    }
  }

  // The only lists our properties take are lists of strings; anything else
  // in a list is a value of the wrong kind.
  void ReadStringList(std::vector<std::string>& items) {
    for (;;) {
      std::size_t at = FCursor.Position();
      // Items run until a vaNull byte; each item may be any of the string value kinds.
      auto type = static_cast<TValueType>(FCursor.ReadByte("a list item or the end of the list"));
      if (type == TValueType::vaNull) {
        return;
      }
      if (!IsStringType(type)) {
        Fail(at,
             std::string("List item must be a string, the stream holds ") + ValueTypeName(type));
      }
      items.push_back(ReadStringBody(type));
    }
  }

  TComponent* FindByName(std::string_view name) const {
    // The root is matched by its own name first, then the components it finds by name.
    if (!FRoot.Name().empty() && SameText(name, FRoot.Name())) {
      return &FRoot;
    }
    return FRoot.FindComponent(name);
  }

  void ResolveReferences() {
    // Look every name up before setting any, so that a failure leaves no
    // property pointing at a component that is about to be freed.
    std::vector<TComponent*> targets;
    for (const TDeferredReference& reference : FDeferred) {
      TComponent* target = FindByName(reference.Target);
      if (target == nullptr) {
        Fail(reference.Offset, "Unknown component " + Quoted(reference.Target) + " referenced by " +
                                   Quoted(reference.Property->Name) + " of " +
                                   Describe(*reference.Instance));
      }
      targets.push_back(target);
    }
    // Targets line up with FDeferred by index, because they were filled in the same order above.
    for (std::size_t i = 0; i < FDeferred.size(); ++i) {
      TPropValue value;
      value.Kind = TPropKind::Component;
      value.Text = FDeferred[i].Target;
      value.Component = targets[i];
      SetValue(*FDeferred[i].Instance, *FDeferred[i].Property, value, FDeferred[i].Offset);
    }
  }

  void CallLoaded(TComponent& component) {
    // Loaded has no stream part of its own, so its errors report the final read position.
    Guarded(FCursor.Position(), "Loaded of " + Describe(component), [&] { component.Loaded(); });
  }

  TStreamCursor FCursor;
  TComponent& FRoot;
  // Created children in creation order, used for Loaded and for freeing them on failure.
  std::vector<TComponent*> FCreated;
  // Component references in stream order, set by ResolveReferences.
  std::vector<TDeferredReference> FDeferred;
};

}  // namespace

void ReadComponentFromBinaryStream(std::string_view Data, TComponent& Root) {
  // The read sets the root's name, so the old name is saved here to be put back if the read
  // throws.
  std::string oldName = Root.Name();
  TComponentReader reader(Data, Root);
  try {
    reader.Read();
  } catch (...) {
    // Created children are freed before rethrowing, so the caller gets the original error with the
    // created components already freed.
    reader.FreeCreated();
    Root.SetName(oldName);
    throw;
  }
}
