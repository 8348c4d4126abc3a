#pragma once

// Where the Search Ads credentials live outside the process.
namespace SearchAdsKeys {

// Defaults key of the four identifiers, a JSON object {orgID, clientID,
// teamID, keyID}; absent until the first change (then four empty texts).
inline constexpr const char *publicPart = "Tolvaren.SearchAds.Public";
// Keyring account (service "com.ulmora.Tolvaren") of the private key's PEM text.
inline constexpr const char *keychainAccount = "SearchAdsPrivateKey";

}
