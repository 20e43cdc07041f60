// The engine's exception family. Every engine failure a caller may see is one of these,
// carrying the engine's fixed English text.
#pragma once

#include <stdexcept>
#include <string>

class EKestrelException : public std::runtime_error {
public:
    explicit EKestrelException(const std::string& msg)
        : std::runtime_error(msg)
    {
    }
};

#define TW_ENGINE_EXCEPTION(Name)                                                                            \
    class Name : public EKestrelException {                                                                  \
    public:                                                                                                  \
        using EKestrelException::EKestrelException;                                                          \
    }

TW_ENGINE_EXCEPTION(EUserCanceled);
TW_ENGINE_EXCEPTION(ENotAZipFile);
TW_ENGINE_EXCEPTION(EIncompleteZip);
TW_ENGINE_EXCEPTION(EBadZipFile);
TW_ENGINE_EXCEPTION(EFatalUnzipError);
TW_ENGINE_EXCEPTION(EBiggerThanUncompressed);
TW_ENGINE_EXCEPTION(ECantWriteUCF);
TW_ENGINE_EXCEPTION(ENotEnoughRoom);
TW_ENGINE_EXCEPTION(EConfigFileSaveError);

#undef TW_ENGINE_EXCEPTION

// zlib failures (deflate or inflate returned a negative code).
class EZCompressionError : public std::runtime_error {
public:
    explicit EZCompressionError(const std::string& msg)
        : std::runtime_error(msg)
    {
    }
};
