#pragma once
// Secrets never reach a journal in clear. The configured server and
// administrator passwords are written as fixed stand-ins, and the passwords
// clients offer (in the join request and the administrator login) become the
// stand-in when they match the configured one, or another fixed text when
// they do not; an empty offer stays empty. A replay configured with the
// stand-ins so decides every login as the server did.
#include <cstdint>
#include <string>

// What the configured password becomes in the journal ("" stays "").
extern const char* const JOURNAL_SECRET_STANDIN;
// What an offered password that did not match becomes.
extern const char* const JOURNAL_WRONG_SECRET;

std::string RedactSecret(const std::string& offered, const char* configured);

// The payload of a join request (152) with its password replaced; the bytes
// the server reads after it are kept as they are.
std::string RedactJoinRequest(const uint8_t* payload, int length, const char* serverPassword);
// The payload of an administrator login (158) likewise.
std::string RedactAdminLogin(const uint8_t* payload, int length, const char* adminPassword);
