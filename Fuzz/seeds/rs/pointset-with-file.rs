<?xml version="1.0" ?>
<Version Writer="Core/IO/vemoSorvanSceneIO" CVSRevision="$Revision$" FileVersion="1" />
<SceneObject type="pointset" file="object.mps" DependenyUID="OBJECT_a1b2c3d4">
    <PropertyList>
        <ColorProperty R="1" G="0.5" B="0" name="color" />
        <StringProperty value="points" name="name" />
        <BoolProperty value="true" name="visible" />
    </PropertyList>
</SceneObject>
<SceneObject>
    <Source UID="OBJECT_a1b2c3d4" />
    <PropertyList>
        <FloatProperty value="0.5" name="opacity" />
        <GroupTagProperty name="organ" />
    </PropertyList>
</SceneObject>
VEMO-FUZZ-SIDE-FILE
<?xml version="1.0" encoding="ISO-8859-1" ?>
<point_set_file>
  <file_version>0.1</file_version>
  <point_set>
    <time_series>
      <time_series_id>0</time_series_id>
      <point>
        <id>0</id>
        <x>1.5</x>
        <y>-2</y>
        <z>3e-2</z>
      </point>
      <point>
        <id>4</id>
        <x>0</x>
        <y>10</y>
        <z>-7.25</z>
      </point>
    </time_series>
  </point_set>
</point_set_file>
