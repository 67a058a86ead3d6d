// Declaration macros of the header-metadata classes: each class lists its properties once, and these
// expand the list into its accessors (the library expands the same list into their definitions).
#pragma once

#include <cstddef>
#include <memory>

// P(Type, Name, KEY): a value property: hasName, getName (Type's zero value when absent), setName,
// removeName. KEY names the property label; it is used only where the library defines the
// accessors.
#define NALO_DECLARE_PROPERTY(Type, Name, key) \
    [[nodiscard]] bool has##Name() const;      \
    [[nodiscard]] Type get##Name() const;      \
    void set##Name(Type const& value);         \
    void remove##Name();

// R(Type, Name, KEY): one strong reference: hasName, getName (empty when absent, unresolved or of
// another kind), setName (an empty pointer removes it).
#define NALO_DECLARE_REFERENCE(Type, Name, key)            \
    [[nodiscard]] bool has##Name() const;                  \
    [[nodiscard]] std::shared_ptr<Type> get##Name() const; \
    void set##Name(std::shared_ptr<Type> object);

// A(Type, Item, Items, KEY): an ordered array (or batch) of strong references: hasItems,
// getItemCount (every entry, resolved or not), getItemAt (empty when out of range, unresolved or of
// another kind), addItem (appends; an empty pointer adds nothing), removeItems (all).
#define NALO_DECLARE_REFERENCE_ARRAY(Type, Item, Items, key)                    \
    [[nodiscard]] bool has##Items() const;                                      \
    [[nodiscard]] std::size_t get##Item##Count() const;                         \
    [[nodiscard]] std::shared_ptr<Type> get##Item##At(std::size_t index) const; \
    void add##Item(std::shared_ptr<Type> object);                               \
    void remove##Items();

// A class's list has the form LIST(C, P, R, A) with rows P(C, ...), R(C, ...) and A(C, ...): the
// class C travels along for the library's definitions; the declarations drop it.
#define NALO_LIST_PROPERTY(Class, Type, Name, key) NALO_DECLARE_PROPERTY(Type, Name, key)
#define NALO_LIST_REFERENCE(Class, Type, Name, key) NALO_DECLARE_REFERENCE(Type, Name, key)
#define NALO_LIST_REFERENCE_ARRAY(Class, Type, Item, Items, key) NALO_DECLARE_REFERENCE_ARRAY(Type, Item, Items, key)
#define NALO_DECLARE_ACCESSORS(LIST) LIST(void, NALO_LIST_PROPERTY, NALO_LIST_REFERENCE, NALO_LIST_REFERENCE_ARRAY)
