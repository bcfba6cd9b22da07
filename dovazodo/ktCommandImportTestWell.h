// Imports a pair of well test profile files (injector file, producer file)
// as the test wells of a model's well manager.
#pragma once

#include "ktCommand.h"

class ktTestWellCollection;

class ktCommandImportTestWell : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandImportTestWell)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandImportTestWell(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

private:
    // The wells, tests and layer sections of the two files, in the order of
    // their first data lines; empty when the files cannot be read.
    static AUptr<ktTestWellCollection> BuildTestWellCollection(const CString& injectorPath,
                                                               const CString& producerPath, AUptr<CLoger> loger);

    KT_DECLARE_PARAM_LISTS()
};
