#include "test_support.h"

#include "core/credential_store.h"
#include "core/key_value_store.h"

namespace Velmora::Test {

IsolatedStores::IsolatedStores()
{
    KeyValueStore::initialise(m_dir.filePath(QStringLiteral("settings.ini")));
    CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
}

IsolatedStores::~IsolatedStores()
{
    CredentialStore::setInstance(nullptr);
}

QString supportDir()
{
    return qEnvironmentVariable("VELMORA_TEST_SUPPORT_DIR");
}

std::optional<QUrl> serverAddress(const char* variable)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        return std::nullopt;
    return QUrl(value);
}

} // namespace Velmora::Test
