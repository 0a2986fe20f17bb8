#pragma once
// How the research tools' modules reach each other: the spider asks the
// search expression and the keyword criteria about a page, and opens the
// e-mail targets; the keyword frame opens the keyword-tree editor. Each
// interface has one provider, installed by the composition root.

#include "platform/core/Port.h"

#include <QString>

class QComboBox;
class QWidget;

namespace velm {

// The search expression held by frmSearchExpr.
class SearchExpressionPort {
 public:
  virtual ~SearchExpressionPort() = default;
  // True when the expression now loaded matches the page text.
  virtual bool MatchSearchExpression(const QString& text) = 0;
  // Shows the expression dialog modally (the spider's aEditBoolean).
  virtual void ShowSearchExpressionDialog() = 0;
  // TdmSpider::FillSearchExpressionList: "- disabled -" and the saved
  // expressions into the spider's list (cbSpiderBoolean).
  virtual void FillSearchExpressionList(QComboBox* /*list*/) {}
};
inline Port<SearchExpressionPort> searchExpressionPort{"MatchSearchExpression"};

// The criteria loaded in the keyword frame frKeensight1.
class KeensightCriteriaPort {
 public:
  virtual ~KeensightCriteriaPort() = default;
  // True when the page text meets every criterion now loaded.
  virtual bool MatchCriteria(const QString& text) = 0;
  // Brings the frame's criteria page (tshSearch) into view; the caller has
  // already shown the frame's sheet of the side panel.
  virtual void ShowCriteriaPage() = 0;
  // The frame's CurrentTreeId and CurrentCriteriaId, read when the spider
  // fills its criteria list; choosing criteria there makes them current.
  virtual int CurrentTreeId() { return 0; }
  virtual int CurrentCriteriaId() { return 0; }
  virtual void SetCurrentCriteria(int /*criteriaId*/) {}
};
inline Port<KeensightCriteriaPort> keensightCriteriaPort{"TfrKeensight::MatchCriteria"};

// The e-mail targets editor (TfrmEmailTargets), modal.
class EmailTargetsPort {
 public:
  virtual ~EmailTargetsPort() = default;
  virtual void ShowEmailTargets(QWidget* owner) = 0;
};
inline Port<EmailTargetsPort> emailTargetsPort{"TfrmEmailTargets"};

// The keyword-tree editor ("Keensight trees"), modal; the frame rebuilds its
// keyword index when it returns.
class KeywordTreesEditorPort {
 public:
  virtual ~KeywordTreesEditorPort() = default;
  virtual void ShowKeywordTreesEditor(QWidget* owner) = 0;
};
inline Port<KeywordTreesEditorPort> keywordTreesEditorPort{"TfrmKSightKeywords"};

}  // namespace velm
