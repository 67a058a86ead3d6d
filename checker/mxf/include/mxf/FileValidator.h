// FileValidator: the interface of a validator that checks one whole file.
#pragma once

#include <istream>
#include <memory>
#include <string>

class ErrorHandler;

class FileValidator {
public:
    virtual ~FileValidator() = default;

    // Opens the file at path and checks it as the stream form does.
    virtual void validate(std::string const& path, int family, std::shared_ptr<ErrorHandler> handler) = 0;
    // Checks the stream; name is the file's name, from which side-car names are derived.
    virtual void validate(std::string const& name, std::shared_ptr<std::istream> stream, int family,
                          std::shared_ptr<ErrorHandler> handler) = 0;
};
