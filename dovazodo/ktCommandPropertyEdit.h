// The property calculator: runs Python statements and Python files over the
// model of a model-group object in a fresh embedded interpreter, after
// defining the predefined names (grid constants, selection masks, the value
// arrays of every static and recurrent property, which share the model
// store's storage) and rewriting assignments to property arrays into masked
// in-place updates of the selected cells. Other models of the store named
// by the command are read through kt_Models, without copying.
#pragma once

#include <string>

#include "EmbedPython.h"
#include "ktCommandViewer.h"

class IModelGroupObj;

class ktCommandPropertyEdit : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandPropertyEdit)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;

    // Category of a predefined name; the first four are recorded in lists.
    enum VarType { VarConstant = 0, VarInitArray = 1, VarRecurStepArray = 2, VarRecurList = 3, VarUnlisted = 4 };

    explicit ktCommandPropertyEdit(const ktParam& param);
    ktCommandPropertyEdit(const ktCommandPropertyEdit& other);
    ktCommandPropertyEdit& operator=(const ktCommandPropertyEdit& other);
    ~ktCommandPropertyEdit() override;

    bool OnExecute(IViewer* viewer) override;

    // The predefined names recorded so far in a category (0 to 3).
    const CStringArray& GetNames(VarType type) const { return m_Names[type]; }

    KT_DECLARE_PARAM_LISTS()

private:
    friend struct ktPropertyEditRun;

    // Refuses a pair whose name is a code pair's name with more text after
    // it: Python code cut at a "|".
    bool CheckPairNames(AUptr<CLoger> loger) const;
    bool UpdatePythonNames(IModelGroupObj* group, int scType, AUptr<CLoger> loger);
    bool NewValue(const CString& name, int value, VarType type, AUptr<CLoger> loger);
    template <class T>
    bool NewArray(const CString& name, T* data, int count, std::shared_ptr<const void> owner, VarType type,
                  AUptr<CLoger> loger);
    bool CombineArray(const CStringArray& names, const CString& name, VarType type, AUptr<CLoger> loger);
    // Another model of the store, read-only, as kt_Models[id].
    bool DefineOtherModel(IModelGroupObj* group, const CString& id, AUptr<CLoger> loger);
    bool PythonExpressionPreprocess(IViewer* viewer, std::string& text, int scType);
    bool ExecutePythonFile(IViewer* viewer, IModelGroupObj* group, const CString& path, int scType);

    AUptr<EmbedPython> m_pPython;
    CStringArray m_Names[VarUnlisted];
    // One flag per recurrent property name: present at every recurrent time
    // step. The interpreter's "kt_bIsRecurPropAllTimeAvail" shares it.
    AUptrArray<bool> m_pbIsRecurPropAllTimeAvail;
};
