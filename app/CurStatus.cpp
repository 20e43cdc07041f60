#include "app/CurStatus.h"

TCurStatusRec CurStatus;
std::unique_ptr<std::vector<std::string>> TempPathList;
