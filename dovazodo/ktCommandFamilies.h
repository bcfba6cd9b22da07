// Bodies and identification pairs that families of commands share: the add
// commands that make a child of a model display, the show commands, the
// well-group commands and the model store lookups.
#pragma once

#include "ktCommandViewer.h"

class IModelGroupObj;
class ktGrid;

// Identification pairs that several commands read.
constexpr ktPairDecl kModelGroupObjIDSpec{"ModelGroupObjID", ktScalar(ktPairType::Text), "the model display"};
constexpr ktPairDecl kWellObjIDSpec{"WellObjID", ktScalar(ktPairType::Text), "the well-group object"};
constexpr ktPairDecl kModelIDSpec{"ModelID", ktScalar(ktPairType::Text), "the model in the active view's store"};
constexpr ktPairDecl kWellManagerIDSpec{"WellManagerID", ktScalar(ktPairType::Text), "a well manager of the model"};

// The add commands: reads the display's and the new child's names (in the
// order of `ids`), finds the display and asks it for the child through
// `add`; logs `success` as information or `failure` as an error.
bool AddChild(const ktCommand* command, IViewer* viewer, const ktPairDecl (&ids)[2],
              int (IModelGroupObj::*add)(const CString&), const char* success, const char* failure);

// The show commands: every "EnableShow" pair of the list shows or hides
// the display's part through `show`.
bool ShowOnDisplay(const ktCommand* command, IViewer* viewer, const ktProp& props,
                   const ktPairRule<IModelGroupObj> (&rules)[1]);

// The well manager of that ID in the model of that ID of the active view's
// store; null after logging "不能找到对象%s" (or why the store is missing).
AUptr<ktWellManager> FindStoreWellManager(const ktCommand* command, const CString& modelID,
                                          const CString& wellManagerID, AUptr<CLoger> loger);
// The same for a property manager; `model` receives the model when found.
AUptr<ktPropertyManager> FindStorePropertyManager(const ktCommand* command, const CString& modelID,
                                                  const CString& managerID, AUptr<CLoger> loger,
                                                  AUptr<ktModel>& model);

// Both grids have the same dimensions and the same active cells in the same
// order, so that position p of a property is the same cell in both.
bool SameGridCells(const ktGrid& a, const ktGrid& b);
