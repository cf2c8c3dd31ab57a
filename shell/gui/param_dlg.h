#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class VehicleModel;
struct DefinitionProblem;

// "Vehicle Parameters": shows and edits the numbers of the vehicle definition,
// loads and saves definition files and chooses the vehicle body of the scenery.
class ParamDlg : public QDialog {
    Q_OBJECT
  public:
    ParamDlg(VehicleModel& model, int& vehicleIndex, QWidget* parent = nullptr);

    // Writes every shown field from the model and selects entry vehicleIndex.
    void fill();
    // Stores the fields into the model (Apply); false, with nothing stored and the
    // refused fields marked, when a field holds no number in its range.
    bool apply();
    // Why the last Apply was refused; empty when it was taken.
    QString problemText() const;
    // Reads the vehicle names of the scenery world; vehicleIndex follows the
    // model's vehicle name. An unreadable world leaves the list as it was.
    void refreshVehicleList(const std::string& sceneryPath);

    QLineEdit* field(int id) const;
    QComboBox* vehicleList() const { return vehicles_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* loadButton() const { return load_; }
    QPushButton* saveButton() const { return save_; }

    // File choosers of Load and Save; an empty answer means cancelled.
    std::function<QString(const QString& current)> chooseOpenFile;
    std::function<QString(const QString& current)> chooseSaveFile;

  Q_SIGNALS:
    // Apply after a new vehicle body was picked: show it and place it.
    void vehicleChosen(int vehicleIndex);
    void helpRequested(const QString& topic);

  private:
    // The problems of the fields' values taken together (ranges, how they fit).
    std::vector<DefinitionProblem> CheckFieldValues() const;
    QLineEdit* addField(int id, bool enabled = true);
    void loadFile();
    void saveFile();

    VehicleModel& model_;
    int& vehicleIndex_;
    bool vehicleChanged_ = false;
    std::map<int, QLineEdit*> fields_;
    QComboBox* vehicles_;
    QPushButton* load_;
    QPushButton* save_;
    QPushButton* apply_;
    QPushButton* ok_;
    class QLabel* problem_;
};
