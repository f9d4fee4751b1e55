// The event types of the components and how a handler method is bound to an event.
#pragma once

#include <functional>

namespace noruteka {

// The root of everything that can raise an event; handlers receive it as Sender.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// What a close handler lets the close do: caNone cancels it, caHide (the preset) lets it go on.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// Binds a handler method of an object (a form's handler) to an event.
template <class T>
TNotifyEvent Bind(T* object, void (T::*method)(TObject*)) {
  return [object, method](TObject* sender) { (object->*method)(sender); };
}

template <class T>
TCloseEvent Bind(T* object, void (T::*method)(TObject*, TCloseAction&)) {
  return [object, method](TObject* sender, TCloseAction& action) { (object->*method)(sender, action); };
}

}  // namespace noruteka
