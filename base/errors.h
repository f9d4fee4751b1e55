// The program's error types: every failure travels as one of these exceptions.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace noruteka {

// The base error: a UTF-16 message that may wrap the error that caused it.
class Exception : public std::exception {
public:
  explicit Exception(std::u16string message, std::exception_ptr inner = nullptr)
      : message_(std::move(message)), inner_(std::move(inner)) {}

  const std::u16string& Message() const noexcept { return message_; }
  const std::exception_ptr& InnerException() const noexcept { return inner_; }
  const char* what() const noexcept override { return "noruteka::Exception"; }

private:
  std::u16string message_;
  std::exception_ptr inner_;
};

// The silent kind: the application drops it without a word.
class EAbort : public Exception {
public:
  using Exception::Exception;
};

// The data file could not be opened for reading.
class EFOpenError : public Exception {
public:
  using Exception::Exception;
};

// The data file could not be created or replaced.
class EFCreateError : public Exception {
public:
  using Exception::Exception;
};

// Reading the opened data file did not complete.
class EReadError : public Exception {
public:
  using Exception::Exception;
};

// Writing the new data file did not complete.
class EWriteError : public Exception {
public:
  using Exception::Exception;
};

// The bytes after a byte-order mark are not text in that encoding.
class EEncodingError : public Exception {
public:
  using Exception::Exception;
};

// A control refused an operation (the memo could not take the text).
class EInvalidOperation : public Exception {
public:
  using Exception::Exception;
};

}  // namespace noruteka
