#pragma once
// JSON member names a report parameter's entry and the parameter bar's
// buttons share between the template's own form and the front end's
// parameter file: one spelling for both writers and the template reader.
namespace HReportParamKeys {
constexpr char ParamName[] = "ParamName";
constexpr char X[] = "X";
constexpr char Y[] = "Y";
constexpr char Width[] = "Width";
constexpr char Height[] = "Height";
constexpr char Visible[] = "Visible";
constexpr char DateType[] = "DateType";
constexpr char EnterSearch[] = "EnterSearch";
constexpr char AllowMutliSel[] = "AllowMutliSel";
constexpr char LabelX[] = "LabelX";
constexpr char LabelY[] = "LabelY";
constexpr char LabelWidth[] = "LabelWidth";
constexpr char LabelHeight[] = "LabelHeight";
constexpr char LabelVisible[] = "LabelVisible";
constexpr char LabelName[] = "LabelName";
constexpr char Font[] = "Font";
constexpr char BKColor[] = "BKColor";
constexpr char RequiredField[] = "RequiredField";
constexpr char DataType[] = "DataType";
constexpr char IsAffectParams[] = "IsAffectParams";
constexpr char DependentParams[] = "DependentParams";
constexpr char RepaintParams[] = "RepaintParams";
constexpr char DefaultValue[] = "DefaultValue";
// The parameter bar's buttons and their caption.
constexpr char SearchButton[] = "SearchButton";
constexpr char ResetButton[] = "ResetButton";
constexpr char Text[] = "Text";
// Members of a font object.
constexpr char FontName[] = "Name";
constexpr char FontSize[] = "Size";
constexpr char Bold[] = "Bold";
constexpr char Italic[] = "Italic";
constexpr char Underline[] = "Underline";
constexpr char FontColor[] = "FC";
// The data source of a tree node or an infinite combo tree.
constexpr char DSName[] = "DSName";
} // namespace HReportParamKeys
