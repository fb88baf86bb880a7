// A store in a temporary folder holding one file's record, reopened at will: the tables kept
// beside the presets are checked to come back through a store opened again.
#pragma once

#include "presets/PresetStore.h"
#include "presets/StoreStartup.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace brivano::presets::test {

inline const QString kSong = QStringLiteral("3|352441C2");

class SongStoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("presetdata.cds"));
        open();
        ASSERT_EQ(m_store->AddFileRecord(kSong).status, StoreResult::Status::Written);
    }
    // Opens the store again, as the next start of the program does; it must not be kept aside.
    void open() {
        m_store.reset();
        OpenedStore opened = OpenStore(m_path);
        ASSERT_TRUE(opened.store) << opened.errorText.toStdString();
        ASSERT_TRUE(opened.keptAsideFileName.isEmpty()) << opened.damageReason.toStdString();
        m_store = std::move(opened.store);
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<PresetStore> m_store;
};

} // namespace brivano::presets::test
