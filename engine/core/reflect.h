// Reflection: one declaration per component type (and per plain record) drives scene and template
// loading, cloning, automation queries and validation.
//
// In the header:                          In the .cpp:
//   class Spinner : public Behaviour {      WT_REGISTER(Spinner, Behaviour) {
//       WT_COMPONENT(Spinner)                   t.Field("speed", &Spinner::speed);
//   public:                                     t.Op("Flip", &Spinner::Flip);
//       float speed = 10;                       t.Routine("Spin", &Spinner::Spin);
//       void Flip();                            t.Message("GetDamage", &Spinner::GetDamage);
//       Routine Spin();                     }
//       void GetDamage(int d);
//   };
//
// Records: WT_RECORD(Name) in the struct, WT_REGISTER_RECORD(Name) { r.Field(...); } in the .cpp.
// Enums:   WT_ENUM(Name, "a", "b", ...) after an `enum class Name : int { a, b, ... }`.
#pragma once

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace wt {

// The kind tells which optional parts of a TypeDesc are filled in: enumInfo for Enum, element and
// list for List, record for Record, and ref for the three Ref kinds. The other kinds leave them
// all null.
enum class FieldKind {
    Bool, Int, Float, String, Vec2, Vec3, Vec4, Color, Rotation, Enum, List, Record,
    ObjectRef, TransformRef, ComponentRef, Template, Asset
};

// A template (prefab) reference: "template:Name".
struct TemplateRef {
    std::string name;
    bool empty() const { return name.empty(); }
    bool operator==(const TemplateRef&) const = default;
};

// An asset reference: "asset:kind/name".
struct AssetRef {
    std::string kind;
    std::string name;
    // Only the name counts, so a reference with a kind but no name is still empty.
    bool empty() const { return name.empty(); }
    bool operator==(const AssetRef&) const = default;
};

struct TypeDesc;
struct FieldInfo;

struct EnumInfo {
    std::string name;
    // WT_ENUM fills this from its strings in the order written, so the enumerators must run 0, 1,
    // 2 without gaps and the strings must follow the same order.
    std::vector<std::string> names;  // value i has name names[i]
};

struct RecordInfo {
    std::string name;
    // FieldInfo is only declared at this point. std::vector accepts an incomplete element type
    // here as long as it is completed before the vector's members are used.
    std::vector<FieldInfo> fields;
    const FieldInfo* Find(std::string_view n) const;
};

// Access to a std::vector whose element type is known only to DescOf(). A pointer from at() stops
// being valid once resize() reallocates the storage.
struct ListOps {
    size_t (*size)(const void*) = nullptr;
    void (*resize)(void*, size_t) = nullptr;
    void* (*at)(void*, size_t) = nullptr;
};

// Access to a Ref<T> field through plain Object pointers, so that code without T can read, assign
// and clear it. MakeRefDesc() supplies the four functions.
struct RefOps {
    Object* (*get)(const void* field) = nullptr;
    // Sets the field to `target` when it is of the right kind; returns false otherwise.
    bool (*set)(void* field, Object* target) = nullptr;
    void (*clear)(void* field) = nullptr;
    const char* (*targetName)() = nullptr;  // component type name for messages
};

// Describes a field's type without templates. The record and element entries are functions rather
// than pointers to finished descriptions, so they are resolved only when asked for; a record
// holding a list of its own type can then be described without its initialisation re-entering
// itself.
struct TypeDesc {
    FieldKind kind;
    const EnumInfo* enumInfo = nullptr;
    const RecordInfo* (*record)() = nullptr;
    const TypeDesc* (*element)() = nullptr;
    ListOps list;
    RefOps ref;
};

struct FieldInfo {
    std::string name;
    const TypeDesc* type = nullptr;
    std::function<void*(void*)> access;  // owner: Component* (as void*) or record pointer
    const char* assetKind = nullptr;     // AssetRef fields (and lists of them): the one kind allowed
    void* Get(void* owner) const { return access(owner); }
    // The accessor takes a mutable pointer, so const is dropped for the call and put back on the
    // result.
    const void* Get(const void* owner) const { return access(const_cast<void*>(owner)); }
};

using MsgArg = std::variant<std::monostate, int, float, bool>;

struct OpInfo {
    std::string name;
    std::function<void(Component*)> call;
};
struct RoutineInfo {
    std::string name;
    std::function<Routine(Component*)> start;
};
struct MessageInfo {
    std::string name;
    std::function<void(Component*, const MsgArg&)> call;
};

// RegisterType() keeps one static instance per component type, and its address is the type's
// identity for IsA(). The lists hold what the type itself declares; inherited entries are reached
// by following base.
struct TypeInfo {
    std::string name;
    const TypeInfo* base = nullptr;
    std::unique_ptr<Component> (*create)() = nullptr;  // null for abstract types
    std::vector<FieldInfo> fields;                     // own fields only
    std::vector<OpInfo> ops;
    std::vector<RoutineInfo> routines;
    std::vector<MessageInfo> messages;
    // Checks run by the loader once fields and references are set: "" or the reason the
    // data is unusable (the file is then refused).
    std::vector<std::function<std::string(const Component*)>> validators;

    bool IsA(const TypeInfo& other) const;
    // These search the base types too.
    const FieldInfo* FindField(std::string_view n) const;
    const OpInfo* FindOp(std::string_view n) const;
    const RoutineInfo* FindRoutine(std::string_view n) const;
    const MessageInfo* FindMessage(std::string_view n) const;
    std::vector<const FieldInfo*> AllFields() const;  // base fields first
};

// Registry of component types by name.
namespace types {
const TypeInfo* Find(std::string_view name);
std::vector<const TypeInfo*> All();
void Add(const TypeInfo* t);
}  // namespace types

// ---- type descriptors ----------------------------------------------------------------------

template <class T>
struct EnumNames;  // specialised by WT_ENUM

// True when T has a static StaticRecord(), which WT_RECORD declares. T must be complete where this
// is first asked, because the answer is fixed from then on.
template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(T::StaticRecord())>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

template <class T>
const TypeDesc* DescOf();

namespace detail {
// Drops everything up to the last "::", so "game::Mode" becomes "Mode", and a name without a
// qualifier is returned whole.
inline std::string ShortName(const char* qualified) {
    std::string s(qualified);
    auto p = s.rfind("::");
    return p == std::string::npos ? s : s.substr(p + 2);
}
}  // namespace detail

inline TypeDesc MakeDesc(FieldKind k) {
    TypeDesc d{k, nullptr, nullptr, nullptr, {}, {}};
    return d;
}

namespace detail {
template <class T>
const TypeDesc* MakeRefDesc() {
    using Target = typename T::element_type;
    // One description per reference type, built on first use and kept for the whole run, so
    // FieldInfo can hold a bare pointer to it.
    static const TypeDesc d = [] {
        TypeDesc d = MakeDesc(FieldKind::ObjectRef);
        if constexpr (std::is_same_v<Target, GameObject>) d.kind = FieldKind::ObjectRef;
        else if constexpr (std::is_same_v<Target, Transform>) d.kind = FieldKind::TransformRef;
        else d.kind = FieldKind::ComponentRef;
        d.ref.get = [](const void* f) -> Object* { return static_cast<const T*>(f)->get(); };
        // The dynamic_cast refuses an object of another type and also a null one. In both cases
        // the field keeps its old value, so emptying a reference has to go through clear().
        d.ref.set = [](void* f, Object* o) -> bool {
            auto* t = dynamic_cast<Target*>(o);
            if (!t) return false;
            *static_cast<T*>(f) = Ref<Target>(t);
            return true;
        };
        d.ref.clear = [](void* f) { static_cast<T*>(f)->reset(); };
        // StaticType() is called only when the name is wanted. Calling it while the description is
        // built would register the target type in the middle of registering the type that refers
        // to it.
        d.ref.targetName = []() -> const char* {
            if constexpr (std::is_same_v<Target, GameObject>) return "GameObject";
            else if constexpr (std::is_same_v<Target, Transform>) return "Transform";
            else if constexpr (std::is_same_v<Target, Component>) return "Component";
            else return Target::StaticType().name.c_str();
        };
        return d;
    }();
    return &d;
}
}  // namespace detail

// Picks the description at compile time by exact type, so an unsigned or double field matches no
// branch and does not compile. Each T gets one static TypeDesc, and the pointer returned stays
// valid for the run.
template <class T>
const TypeDesc* DescOf() {
    if constexpr (std::is_same_v<T, bool>) {
        static const TypeDesc d = MakeDesc(FieldKind::Bool);
        return &d;
    } else if constexpr (std::is_same_v<T, int>) {
        static const TypeDesc d = MakeDesc(FieldKind::Int);
        return &d;
    } else if constexpr (std::is_same_v<T, float>) {
        static const TypeDesc d = MakeDesc(FieldKind::Float);
        return &d;
    } else if constexpr (std::is_same_v<T, std::string>) {
        static const TypeDesc d = MakeDesc(FieldKind::String);
        return &d;
    } else if constexpr (std::is_same_v<T, Vec2>) {
        static const TypeDesc d = MakeDesc(FieldKind::Vec2);
        return &d;
    } else if constexpr (std::is_same_v<T, Vec3>) {
        static const TypeDesc d = MakeDesc(FieldKind::Vec3);
        return &d;
    } else if constexpr (std::is_same_v<T, Vec4>) {
        static const TypeDesc d = MakeDesc(FieldKind::Vec4);
        return &d;
    } else if constexpr (std::is_same_v<T, Color>) {
        static const TypeDesc d = MakeDesc(FieldKind::Color);
        return &d;
    } else if constexpr (std::is_same_v<T, Quat>) {
        static const TypeDesc d = MakeDesc(FieldKind::Rotation);
        return &d;
    } else if constexpr (std::is_same_v<T, TemplateRef>) {
        static const TypeDesc d = MakeDesc(FieldKind::Template);
        return &d;
    } else if constexpr (std::is_same_v<T, AssetRef>) {
        static const TypeDesc d = MakeDesc(FieldKind::Asset);
        return &d;
    } else if constexpr (std::is_enum_v<T>) {
        // Compares size only: an enum class based on uint8_t is one byte and is refused, while one
        // with no stated base is an int and passes.
        static_assert(sizeof(T) == sizeof(int), "reflected enums are int-sized");
        static const TypeDesc d = [] {
            TypeDesc d = MakeDesc(FieldKind::Enum);
            d.enumInfo = &EnumNames<T>::Info();
            return d;
        }();
        return &d;
    } else if constexpr (IsVector<T>::value) {
        using E = typename T::value_type;
        static const TypeDesc d = [] {
            TypeDesc d = MakeDesc(FieldKind::List);
            // Stores the function without calling it, so the element type is described on the
            // first request.
            d.element = &DescOf<E>;
            d.list.size = [](const void* v) { return static_cast<const T*>(v)->size(); };
            d.list.resize = [](void* v, size_t n) { static_cast<T*>(v)->resize(n); };
            // The index is not checked and must be below size(). A std::vector<bool> field does
            // not compile here, since its elements have no address of their own.
            d.list.at = [](void* v, size_t i) -> void* { return &(*static_cast<T*>(v))[i]; };
            return d;
        }();
        return &d;
    } else if constexpr (IsRef<T>::value) {
        return detail::MakeRefDesc<T>();
    } else if constexpr (IsRecord<T>::value) {
        static const TypeDesc d = [] {
            TypeDesc d = MakeDesc(FieldKind::Record);
            d.record = [] { return &T::StaticRecord(); };
            return d;
        }();
        return &d;
    } else {
        // The condition depends on T, so it fails only when a type really reaches this branch and
        // not whenever the template is parsed.
        static_assert(sizeof(T) == 0, "this field type cannot be reflected");
    }
}

// ---- builders ------------------------------------------------------------------------------

namespace detail {
// Converts a message's value to the parameter type of the receiving method. A message without a
// value gives T{}, such as 0 or false; for a bool parameter any nonzero number is true, and a bool
// sent to a numeric parameter becomes 1 or 0.
template <class T>
T ArgAs(const MsgArg& a) {
    if constexpr (std::is_same_v<T, bool>) {
        if (auto* b = std::get_if<bool>(&a)) return *b;
        if (auto* i = std::get_if<int>(&a)) return *i != 0;
        if (auto* f = std::get_if<float>(&a)) return *f != 0.0f;
        return false;
    } else {
        if (auto* i = std::get_if<int>(&a)) return static_cast<T>(*i);
        if (auto* f = std::get_if<float>(&a)) {
            if constexpr (std::is_integral_v<T>) {
                // A float beyond the integer's range (or NaN) has no integer value: clamp it.
                if (!(*f == *f)) return T{};
                // For int, the maximum 2147483647 rounds up to 2147483648 as a float, so the test
                // needs >=; that float itself does not fit an int. A value of 3e9 gives
                // 2147483647.
                if (*f >= static_cast<float>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
                if (*f <= static_cast<float>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
            }
            // Integer targets lose the fraction towards zero: 2.7 becomes 2 and -2.7 becomes -2.
            return static_cast<T>(*f);
        }
        if (auto* b = std::get_if<bool>(&a)) return static_cast<T>(*b ? 1 : 0);
        return T{};
    }
}
}  // namespace detail

// Passed to the body written after WT_REGISTER, where each call appends one entry to the TypeInfo.
// The typed member pointers are wrapped in functions taking a Component, which is how callers
// without T can use them.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class Owner, class F>
    void Field(const char* name, F Owner::*member, const char* assetKind = nullptr) {
        // Owner is the class that declares the member, which is a base of T when the member is
        // inherited.
        static_assert(std::is_base_of_v<Owner, T>);
        FieldInfo fi;
        fi.name = name;
        fi.type = DescOf<F>();
        fi.assetKind = assetKind;
        fi.access = [member](void* o) -> void* {
            // The void pointer must have been made from a Component*, not from a T*, because the
            // two addresses can differ under multiple inheritance. The cast to T is unchecked, so
            // the component must really be a T.
            return &(static_cast<T*>(static_cast<Component*>(o))->*member);
        };
        info_.fields.push_back(std::move(fi));
    }
    // A data check: `std::string T::Check() const` returns "" or why the component is unusable.
    template <class Owner>
    void Validate(std::string (Owner::*fn)() const) {
        info_.validators.push_back([fn](const Component* c) { return (static_cast<const T*>(c)->*fn)(); });
    }
    // The same as a free function: `std::string (const T&)`.
    template <class Fn>
    void Check(Fn fn) {
        info_.validators.push_back([fn](const Component* c) { return fn(*static_cast<const T*>(c)); });
    }
    template <class Owner>
    void Op(const char* name, void (Owner::*fn)()) {
        info_.ops.push_back({name, [fn](Component* c) { (static_cast<T*>(c)->*fn)(); }});
    }
    // The return type is written ::wt::Routine because inside this class the plain name means this
    // method.
    template <class Owner>
    void Routine(const char* name, ::wt::Routine (Owner::*fn)()) {
        info_.routines.push_back(
            {name, [fn](Component* c) { return (static_cast<T*>(c)->*fn)(); }});
    }
    // Lets a method without parameters receive a message that carries a value; the value is
    // ignored.
    template <class Owner>
    void Message(const char* name, void (Owner::*fn)()) {
        info_.messages.push_back(
            {name, [fn](Component* c, const MsgArg&) { (static_cast<T*>(c)->*fn)(); }});
    }
    // The value is converted at each call, not at registration. Const and reference are stripped
    // from A first, so a const int& parameter receives a converted temporary int.
    template <class Owner, class A>
    void Message(const char* name, void (Owner::*fn)(A)) {
        using Arg = std::remove_cvref_t<A>;
        info_.messages.push_back({name, [fn](Component* c, const MsgArg& a) {
                                      (static_cast<T*>(c)->*fn)(detail::ArgAs<Arg>(a));
                                  }});
    }

private:
    TypeInfo& info_;
};

template <class T>
class RecordBuilder {
public:
    explicit RecordBuilder(RecordInfo& info) : info_(info) {}
    template <class Owner, class F>
    void Field(const char* name, F Owner::*member, const char* assetKind = nullptr) {
        FieldInfo fi;
        fi.name = name;
        fi.type = DescOf<F>();
        fi.assetKind = assetKind;
        // Records have no common base class, so the owner pointer must be the address of the T
        // itself, without the Component step used for components.
        fi.access = [member](void* o) -> void* { return &(static_cast<T*>(o)->*member); };
        info_.fields.push_back(std::move(fi));
    }

private:
    RecordInfo& info_;
};

// Registers a component type once; called through StaticType().
template <class T, class Base>
const TypeInfo& RegisterType(const char* name, void (*reflect)(TypeBuilder<T>&)) {
    // Only the name, base and factory are set inside the static initialiser. The fields follow
    // below, since a call back into this function during the initialiser would be undefined
    // behaviour.
    static TypeInfo info = [&] {
        TypeInfo i;
        i.name = name;
        // Fetching the base's StaticType() also registers the base if needed, so the order in
        // which files are initialised does not matter.
        if constexpr (!std::is_same_v<Base, void>) i.base = &Base::StaticType();
        // An abstract T leaves create null; any other T needs a default constructor.
        if constexpr (!std::is_abstract_v<T>)
            i.create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
        return i;
    }();
    static bool done = false;
    if (!done) {
        // Set before reflect() runs, so a StaticType() call from inside it returns this info with
        // the fields added so far and does not start a second round.
        done = true;
        TypeBuilder<T> b(info);
        reflect(b);
        // Added last, so that a lookup by name finds a type with its fields already in place.
        types::Add(&info);
    }
    return info;
}

// Works like RegisterType() but adds nothing to the name table; a record is reached through the
// TypeDesc of the field that holds it.
template <class T>
const RecordInfo& RegisterRecord(const char* name, void (*reflect)(RecordBuilder<T>&)) {
    static RecordInfo info = [&] {
        RecordInfo i;
        i.name = name;
        return i;
    }();
    static bool done = false;
    if (!done) {
        done = true;
        RecordBuilder<T> b(info);
        reflect(b);
    }
    return info;
}

}  // namespace wt

// Type() is virtual, so a Component pointer yields the description of the object's real class; a
// derived class that omits this macro reports its base's. The macro ends in private:, so members
// written after it are private until the next access label.
#define WT_COMPONENT(T)                                                   \
public:                                                                   \
    static const ::wt::TypeInfo& StaticType();                            \
    const ::wt::TypeInfo& Type() const override { return StaticType(); } \
                                                                          \
private:

// Ends in an open function header, so the braces after the macro become the reflect body. The
// static bool calls StaticType() during static initialisation, which puts the type in the registry
// before anything names it. T is pasted into identifiers and must therefore be an unqualified
// name.
#define WT_REGISTER(T, BASE)                                                           \
    static void wt_reflect_##T(::wt::TypeBuilder<T>& t);                               \
    const ::wt::TypeInfo& T::StaticType() {                                            \
        return ::wt::RegisterType<T, BASE>(#T, &wt_reflect_##T);                       \
    }                                                                                  \
    [[maybe_unused]] static const bool wt_registered_##T = (T::StaticType(), true);    \
    static void wt_reflect_##T([[maybe_unused]] ::wt::TypeBuilder<T>& t)

// Leaves access at public, so the fields that follow it stay reachable even in a class.
#define WT_RECORD(T)                                \
public:                                             \
    static const ::wt::RecordInfo& StaticRecord();

// Has no static bool, unlike WT_REGISTER: the body runs at the first StaticRecord() call.
#define WT_REGISTER_RECORD(T)                                            \
    static void wt_reflect_rec_##T(::wt::RecordBuilder<T>& r);           \
    const ::wt::RecordInfo& T::StaticRecord() {                          \
        return ::wt::RegisterRecord<T>(#T, &wt_reflect_rec_##T);         \
    }                                                                    \
    static void wt_reflect_rec_##T([[maybe_unused]] ::wt::RecordBuilder<T>& r)

// WT_ENUM(ns::Name, "a", "b") at global scope, after `enum class Name : int { a, b }`.
#define WT_ENUM(T, ...)                                                                    \
    template <>                                                                            \
    struct wt::EnumNames<T> {                                                              \
        static const ::wt::EnumInfo& Info() {                                              \
            static const ::wt::EnumInfo i{::wt::detail::ShortName(#T), {__VA_ARGS__}};     \
            return i;                                                                      \
        }                                                                                  \
    };
