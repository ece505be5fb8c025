<?xml version="1.0" ?>
<Version Writer="Core/IO/vemoSorvanSceneIO" CVSRevision="$Revision$" FileVersion="1" />
<SceneObject type="vesseltree" file="tree.ves" DependenyUID="OBJECT_a1b2c3d4">
    <PropertyList>
        <StringProperty value="portal vein" name="name" />
        <BoolProperty value="true" name="visible" />
        <ColorProperty R="1" G="0.5" B="0.25" name="color" />
        <FloatProperty value="0.80000001192092896" name="opacity" />
        <IntProperty value="3" name="layer" />
        <VesselTreeLookupTableProperty name="VesselTreeLookupTable">
            <Material ColorCoefficient="1" SpecularCoefficient="0" SpecularPower="1" Opacity="1" Interpolation="gouraud" Representation="surface" index="2">
                <Color R="0.1" G="0.2" B="0.3" />
                <SpecularColor R="1" G="1" B="1" />
            </Material>
        </VesselTreeLookupTableProperty>
    </PropertyList>
    <PropertyList RenderWindow="stdmulti.widget1">
        <BoolProperty value="false" name="visible" />
    </PropertyList>
</SceneObject>
<SceneObject type="pointset" file="points.mps">
    <Source UID="OBJECT_a1b2c3d4" />
    <PropertyList>
        <StringProperty value="coverage" name="name" />
        <Vector3DProperty x="1" y="2" z="3" name="offset" />
    </PropertyList>
</SceneObject>
<SceneObject>
    <Source UID="OBJECT_a1b2c3d4" />
    <PropertyList>
        <StringProperty value="proposal" name="name" />
        <LevelWindowProperty fixed="false" name="levelwindow">
            <CurrentSettings level="127.5" window="255" />
            <DefaultSettings level="127.5" window="255" />
            <CurrentRange min="0" max="255" />
            <DefaultRange min="0" max="255" />
        </LevelWindowProperty>
        <LookupTableProperty NumberOfColors="2" Scale="0" Ramp="1" name="LookupTable">
            <HueRange min="0" max="0.66" />
            <TableRange min="0" max="1" />
            <Table>
                <RgbaColor R="0" G="0" B="0" A="1" />
                <RgbaColor R="1" G="1" B="1" A="0.5" />
            </Table>
        </LookupTableProperty>
        <ResectionProposalDescriptorProperty ResectionProposalName="Couinaud" name="ResectionProposalDescriptor">
            <LabelDescriptor Label="2" Name="S_II" ResectionType="NotToBeResected" Volume="123.5" SurfaceOutputIndex="0">
                <ColorProperty R="0.5" G="0.5" B="1" />
            </LabelDescriptor>
        </ResectionProposalDescriptorProperty>
        <GroupTagProperty name="group" />
        <DoubleProperty value="1e-3" name="volume" />
    </PropertyList>
</SceneObject>
